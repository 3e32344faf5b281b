// A test rig of the AGDI host layer: the layer with the values of the drivers whose attribute
// words are 16 bits wide (breakpoint marks 0x08 and 0x40, AG_BpInfo mask 0x58), over a target that
// keeps a few attribute words and can lose its link, a host window that counts the posted losses
// and a scripted user interface that records the boxes.
#pragma once
#include <algorithm>
#include <map>

#include "link/agdi/AgdiDriver.h"
#include "platform/CodePage.h"
#include "ui/ScriptedBackend.h"

namespace linktest {

using tslink::AttributeRef;
using tslink::TUvBreakpoint;

constexpr uint32_t kEnabled = 0x08, kDisabled = 0x40, kInfoMask = 0x58;
constexpr uintptr_t kWindow = 0x77;
constexpr uint32_t kMessageNumber = 0x470;

const tslink::MessageEntry kEntries[] = {{8, "JTAG Communcation error", "JTAG 通信错误"}};
const tslink::MessageTable kTable{kEntries, 1, "undefined error", "未定义错误"};

// A target with 16-bit attribute words at the addresses it was given; every call is counted.
struct WordTarget : tslink::AgdiTarget, tslink::RunControl {
    std::map<uint32_t, uint16_t> words;
    bool lost = false, executing = false;
    int cacheClears = 0, memAccCalls = 0;

    uint32_t Connect() override { return 0; }
    void Disconnect() override { lost = true; }
    void Reset() override {}
    bool LinkLost() override { return lost; }
    bool CheckLinkLost() override { return lost; }
    void ClearMemoryCache() override { ++cacheClears; }
    // Fills what it is given with 0xAB and remembers the length.
    uint32_t MemAcc(uint32_t, uint8_t* buffer, tslink::TAgMemAccRecord&, uint32_t length) override {
        ++memAccCalls;
        if (loseInMemAcc) lost = true;
        lastLength = length;
        if (buffer) std::fill(buffer, buffer + length, 0xAB);
        return 0;
    }
    uint32_t lastLength = 0;
    // The link is lost during the next AG_MemAcc.
    bool loseInMemAcc = false;
    void MemAtt(uint32_t, uint32_t, tslink::TAgMemAttRecord&) override {}
    AttributeRef AttributeAt(uint32_t address) override {
        auto it = words.find(address);
        return it == words.end() ? AttributeRef() : AttributeRef(&it->second, nullptr);
    }
    uint32_t AllReg(uint32_t, void*) override { return 0; }
    uint32_t RegAcc(uint32_t, uint32_t, uint32_t*) override { return 0; }
    void BeginRun() override { executing = true; }
    void EndRun() override { executing = false; }
    bool Executing() override { return executing; }
    bool StopPending() override { return false; }
    uint32_t Stop() override { return 0; }
    uint32_t ReadPcForHost() override { return 0; }
    void BreakpointsChanged() override {}
    uint32_t HandOver(uint32_t code, void*) override { return code == tslink::kAgCheckDownload ? 9 : 0; }
    void HistoryRecord() override {}
    // RunControl
    bool TakeStopBeforeGo() override { return false; }
    bool StopRequested() override { return false; }
    void StepOnce() override {}
    void GoOnce() override {}
    uint32_t ReadStopAddress() override { return 0; }
    uint32_t CurrentPc() override { return 0; }
    bool ArmedForGo(uint32_t) override { return false; }
    void InvalidateCache() override {}
    void ChangeBreakpoint(bool, uint32_t) override {}
};

struct CountingWindow : platform::HostWindow {
    int posts = 0;
    void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t) override {
        if (window == kWindow && message == kMessageNumber && wParam == tslink::kHostLinkLost) ++posts;
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return 0; }
};

inline tslink::AgdiParams NarrowParams() {
    tslink::AgdiParams p;
    p.messages = &kTable;
    p.markEnabled = kEnabled;
    p.markDisabled = kDisabled;
    p.markInfoMask = kInfoMask;
    p.breakpointKeyMask = 0xFFFFFF;
    return p;
}

struct HostRig {
    WordTarget target;
    CountingWindow window;
    ui::ScriptedBackend ui;
    platform::FixedCodePage codePage{1252};
    tslink::AgdiDriver driver;
    TUvBreakpoint* head = nullptr;

    explicit HostRig(const tslink::AgdiParams& params = NarrowParams())
        : driver(target, target, tslink::AgdiSeams{window, ui, codePage}, params) {
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(kWindow));
        driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(kMessageNumber)));
        driver.AG_Init(tslink::kAgBreakpointList, &head);
    }
    uint32_t Info(uint32_t code, uint32_t address) { return driver.AG_BpInfo(code, &address); }
};

}  // namespace linktest
