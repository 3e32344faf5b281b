// A uVision host's side as the driver tests record it: every box the driver shows (answered with
// Yes) and every window message it sends or posts to the host window kWindow with kMessageNumber.
#pragma once
#include "link/agdi/AgdiHost.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HostWindow.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace hosttest {

constexpr uint32_t kWindow = 0x5150;
constexpr uint32_t kMessageNumber = 0x470;

class RecordingUi : public ui::Backend {
public:
    // What the user does while a box is up (before it is answered), if anything.
    std::function<void()> whileBoxShown;

    int ShowModal(ui::Form&) override { return ui::mrOk; }
    void Show(ui::Form&) override {}
    void Hide(ui::Form&) override {}
    int ShowBox(ui::BoxKind kind, ui::BoxButtons, const std::string&, const std::string& text) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            boxes_.push_back(text);
            kinds_.push_back(kind);
        }
        if (whileBoxShown) whileBoxShown();
        return ui::mrYes;
    }
    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> hold(lock_);
        return boxes_;
    }
    std::vector<ui::BoxKind> Kinds() {
        std::lock_guard<std::mutex> hold(lock_);
        return kinds_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        boxes_.clear();
        kinds_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> boxes_;
    std::vector<ui::BoxKind> kinds_;
};

class RecordingWindow : public platform::HostWindow {
public:
    RecordingWindow() = default;
    RecordingWindow(uintptr_t window, uint32_t messageNumber) : window_(window), messageNumber_(messageNumber) {}
    void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (window == window_ && message == messageNumber_ && wParam == 5 && lParam == 0) ++linkLost_;
        else ++otherPosts_;
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (wParam == 6) lines_.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    int LinkLostPosts() {
        std::lock_guard<std::mutex> hold(lock_);
        return linkLost_;
    }
    int OtherPosts() {
        std::lock_guard<std::mutex> hold(lock_);
        return otherPosts_;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    uintptr_t window_ = kWindow;
    uint32_t messageNumber_ = kMessageNumber;
    int linkLost_ = 0, otherPosts_ = 0;
    std::vector<std::string> lines_;
};

// The download record after `previous` in a host's list (nil: the first), as uVision hands them out
// through its callback; nil past the last.
inline tslink::TUvDownloadRecord* NextDownloadRecord(std::vector<tslink::TUvDownloadRecord>& records,
                                                     const void* previous) {
    size_t next = 0;
    if (previous) {
        while (next < records.size() && &records[next] != previous) ++next;
        ++next;
    }
    return next < records.size() ? &records[next] : nullptr;
}

}  // namespace hosttest
