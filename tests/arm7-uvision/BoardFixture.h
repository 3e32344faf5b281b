// The TS_ARM driver object on the simulated probe and ARM7 board, with a host that records what
// uVision would show: output lines, progress, message boxes, posted link losses.
#pragma once
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/Arm7FlashDownload.h"
#include "arm7-uvision/RegViews.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/common/IntelHex.h"
#include "ui/ScriptedBackend.h"

namespace flashtest {

// RecordingWindow counts posted link-lost notices and keeps every output line sent. Any other
// wParam is ignored.
struct RecordingWindow : platform::HostWindow {
    std::vector<std::string> lines;
    int posts = 0;
    void Post(uintptr_t, uint32_t, uintptr_t wParam, intptr_t) override {
        if (wParam == tslink::kHostLinkLost) ++posts;
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        // lParam points at a NUL-terminated line, and it is copied into a std::string at once.
        if (wParam == tslink::kHostOutputLine) lines.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
    }
};

struct BoardFixture;
// The static callbacks below are plain function pointers with no context, so they reach the live
// fixture through this slot. The constructor sets it and the destructor clears it, so only one
// fixture can be served at a time.
inline BoardFixture*& CurrentBoard() {
    static BoardFixture* current = nullptr;
    return current;
}

struct BoardFixture {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    RecordingWindow window;
    arm7::Arm7Driver driver{arm7::DriverSeams{probe, clock, codePage, files, ui, window}};
    arm7::Arm7FlashDownload flash{driver};
    arm7::Arm7RegViews views{driver};
    uint32_t hostPc = 0;
    // What the host saw.
    std::vector<std::string> progress;  // "open TEXT", "N%", "close"
    tslink::TRegViewDesc* description = nullptr;
    // The download records the host hands out.
    std::vector<tslink::TUvDownloadRecord> records;
    std::vector<std::vector<uint8_t>> recordData;
    int recordWalks = 0;

    static void* Callback(int32_t code, void* argument) { return CurrentBoard()->OnCallback(code, argument); }
    static void Get(tslink::TUvRegItem* item, uint32_t code) { CurrentBoard()->views.Views().RegViewGet(*item, code); }
    static int32_t Set(tslink::TUvRegItem* item, const uint64_t* value) {
        return CurrentBoard()->views.Views().RegViewSet(*item, *value);
    }

    // CurrentBoard is set first so that callbacks made during Install and AG_Init already reach
    // this fixture.
    explicit BoardFixture(uint32_t ansiCodePage = 1252) : codePage(ansiCodePage) {
        CurrentBoard() = this;
        probe.attach(&board);
        probe.SetFirmwareRunning(true);
        files.MapDrive('C', TS_UV_PATH);
        flash.Install();
        views.Install(&Get, &Set);
        views.SetPcVariable(&hostPc);
        arm7::TDriverSettings& s = driver.Settings().settings;
        s.devices[0].idcode = int32_t(sim::Arm7Board::kIdcode);
        // Auto-detect is cleared so the connect uses device 0 with the board's IDCODE.
        s.optionFlags &= ~arm7::kOptAutoDetect;
        s.algorithmDir = "C:\\Flash";
        s.crystal = 12000000;
        s.algoRamStart = 0x40000000;
        // Algorithms get the 8 KiB of RAM from 0x40000000 to 0x40002000.
        s.algoRamSize = 0x2000;
        s.flashFlags = arm7::kFlashEraseSectors | arm7::kFlashProgram | arm7::kFlashVerify;
        // Row 0 covers 0 to 0x40000, which is 256 KiB.
        SetRow(0, "BOARD256", 0, 0x40000);
        // The numbers are the named host codes: 0x30A host window, 0x311 message number, 0x30F pc
        // variable and 0x312 host callback.
        driver.AG_Init(0x30A, reinterpret_cast<void*>(uintptr_t(0x1234)));
        driver.AG_Init(0x311, reinterpret_cast<void*>(uintptr_t(0x400)));
        driver.AG_Init(0x30F, &hostPc);
        driver.AG_Init(0x312, reinterpret_cast<void*>(&Callback));
    }
    ~BoardFixture() { CurrentBoard() = nullptr; }

    void SetRow(size_t row, const std::string& name, uint32_t start, uint32_t size, uint32_t offset = 0) {
        arm7::TFlashRange& r = driver.Settings().settings.ranges[row];
        r.name = name;
        r.start = int32_t(start);
        r.size = int32_t(size);
        r.offset = int32_t(offset);
    }

    // Connects; the lines of the connect itself are not the download's.
    bool Connect() {
        // 0x100 is the connect code. Output lines are cleared whether or not it succeeds.
        const bool ok = driver.AG_Init(0x100, nullptr) == 0;
        window.lines.clear();
        return ok;
    }

    // Adds a download record; the list is rebuilt with the end record after it.
    void AddRecord(uint32_t address, std::vector<uint8_t> bytes) {
        // Every record carries the total of all data sizes, so all entries are rebuilt on each
        // add. For example, adding 16 bytes and then 8 bytes gives two records with total 24,
        // followed by the end record {0, 0, nullptr, 24}.
        recordAddresses.push_back(address);
        recordData.push_back(std::move(bytes));
        uint32_t total = 0;
        for (const auto& d : recordData) total += uint32_t(d.size());
        records.clear();
        for (size_t i = 0; i < recordData.size(); ++i)
            records.push_back({recordAddresses[i], uint32_t(recordData[i].size()), recordData[i].data(), total});
        records.push_back({0, 0, nullptr, total});
    }
    // Indexes match recordData one for one.
    std::vector<uint32_t> recordAddresses;

    // The board test program as gcc built it, one record per run of bytes.
    sim::HexImage LoadProgram() {
        std::ifstream in(std::string(TS_FLASH_PROGRAM) + ".hex");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sim::HexImage image;
        std::string error;
        // A parse error is reported as a non-fatal failure, and whatever segments were parsed are
        // still added.
        if (!sim::ParseIntelHex(text, image, error)) ADD_FAILURE() << error;
        for (const sim::HexSegment& s : image.segments) AddRecord(s.address, s.bytes);
        return image;
    }

    void* OnCallback(int32_t code, void* argument) {
        switch (code) {
            case tslink::kHostProgress: {
                auto* p = static_cast<tslink::TUvProgress*>(argument);
                if (p->job == tslink::kProgressOpen) progress.push_back(std::string("open ") + p->text);
                if (p->job == tslink::kProgressSet) progress.push_back(std::to_string(p->percent) + "%");
                if (p->job == tslink::kProgressClose) progress.push_back("close");
                return nullptr;
            }
            case tslink::kHostRegisterView:
                description = static_cast<tslink::TRegViewDesc*>(argument);
                return nullptr;
            // A nil argument starts a walk, which counts it and returns the first record. Any
            // other argument must point into records: its index picks the next entry. Once the end
            // record is reached, it is returned again, so with three records plus the end, index 3
            // returns index 3.
            case tslink::kHostNextDownloadRecord: {
                if (records.empty()) return nullptr;
                auto* prev = static_cast<tslink::TUvDownloadRecord*>(argument);
                if (!prev) {
                    ++recordWalks;
                    return &records[0];
                }
                size_t i = size_t(prev - records.data());
                return i + 1 < records.size() ? &records[i + 1] : &records.back();
            }
            default:
                return nullptr;
        }
    }

    // The texts come out in the order the scripted backend recorded the boxes.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : ui.Boxes()) texts.push_back(b.text);
        return texts;
    }
};

}  // namespace flashtest
