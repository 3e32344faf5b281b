// What the host-call fuzzers of the uVision drivers share: the host's stand-ins (boxes answered
// and counted, output lines read whole) and the decoders of the calls that are the same for every
// driver. A rig for these holds `driver` (the AGDI exports), `watch`, the host's breakpoint list
// as `nodes` (owning) linked from `head`.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace hostfuzz {

class QuietUi : public ui::Backend {
public:
    int ShowModal(ui::Form&) override { return ui::mrOk; }
    void Show(ui::Form&) override {}
    void Hide(ui::Form&) override {}
    int ShowBox(ui::BoxKind, ui::BoxButtons, const std::string&, const std::string& text) override {
        boxes += text.size();
        return ui::mrYes;
    }
    size_t boxes = 0;
};

// Output lines are read whole, as the host reads them.
class ReadingWindow : public platform::HostWindow {
public:
    void Post(uintptr_t, uint32_t, uintptr_t, intptr_t) override {}
    intptr_t Send(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        if (wParam == tslink::kHostOutputLine && lParam) read += std::strlen(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    size_t read = 0;
};

// No file is there (a driver in manual configuration needs none).
class NoFiles : public platform::Files {
public:
    std::optional<std::vector<uint8_t>> ReadAll(const std::string&) override { return std::nullopt; }
    bool WriteAll(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool Exists(const std::string&) override { return false; }
    bool IsDirectory(const std::string&) override { return false; }
    std::vector<std::string> List(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> ListFolders(const std::string&) override { return {}; }
    bool Rename(const std::string&, const std::string&) override { return false; }
    bool Remove(const std::string&) override { return false; }
    bool MakeFolder(const std::string&) override { return false; }
    bool DriveReady(char) override { return false; }
};

inline std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// The host's list linked again in the order of the rig's nodes.
template <class Rig>
void Relink(Rig& rig) {
    rig.head = nullptr;
    for (auto it = rig.nodes.rbegin(); it != rig.nodes.rend(); ++it) {
        (*it)->next = rig.head;
        rig.head = it->get();
    }
}

// uVision's opening calls, as it makes them before the first connect: the options block (with the
// project's option text) enumerated by enumerate, then its window, breakpoint list, pc variable,
// message number and callback. The rig's breakpoint list head and pc variable are `head` and
// `pcVariable`.
template <class Rig, class Enumerate>
void OpenAsHost(Rig& rig, Enumerate enumerate, const char* options, void* (*callback)(int32_t, void*)) {
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.optionText, sizeof block.optionText, "%s", options);
    (rig.driver.*enumerate)(&block, 2);
    rig.driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(0x5150)));
    rig.driver.AG_Init(tslink::kAgBreakpointList, &rig.head);
    rig.driver.AG_Init(tslink::kAgPcVariable, &rig.pcVariable);
    rig.driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(0x470)));
    rig.driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(callback));
}

template <class Rig>
void Connect(Rig& rig, Input&) {
    rig.driver.AG_Init(tslink::kAgConnectGroup, nullptr);
}

// One input against a fresh rig: connect first, as the host makes it, then the calls the input
// picks from operations.
template <class Rig, size_t N>
int ConnectAndRun(const uint8_t* data, size_t size, const Operation<Rig> (&operations)[N]) {
    Rig rig;
    Input input(data, size);
    rig.watch.Begin("connect");
    Connect(rig, input);
    RunCalls(rig, input, operations);
    return 0;
}

template <class Rig>
void Disconnect(Rig& rig, Input&) {
    rig.driver.AG_Init(tslink::kAgDisconnect, nullptr);
}
template <class Rig>
void Reset(Rig& rig, Input&) {
    rig.driver.AG_Init(tslink::kAgReset, nullptr);
}

template <class Rig>
void ClearBreakpoint(Rig& rig, Input& in) {
    if (rig.nodes.empty()) return;
    const size_t index = in.Below(uint32_t(rig.nodes.size()));
    uint32_t address = rig.nodes[index]->address;
    rig.watch.Detail(Hex(address));
    rig.driver.AG_BreakFunc(2, 0, &address, rig.nodes[index].get());
    rig.nodes.erase(rig.nodes.begin() + long(index));
    Relink(rig);
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged2, nullptr);
}

// AG_BpInfo (with or without an address) or AG_BreakFunc with any code. places: the addresses
// that matter to the target.
template <class Rig>
void BreakpointQuery(Rig& rig, Input& in, std::initializer_list<uint32_t> places, uint32_t top = 0xFFFFFFFF) {
    const uint32_t code = in.Below(12);
    uint32_t address = in.Address(places, top);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address));
    if (in.Below(8) == 0) {
        rig.driver.AG_BpInfo(code, nullptr);
    } else if (in.Flag()) {
        rig.driver.AG_BpInfo(code, &address);
    } else {
        tslink::TUvBreakpoint* bp = rig.nodes.empty() ? nullptr : rig.nodes[in.Below(uint32_t(rig.nodes.size()))].get();
        rig.driver.AG_BreakFunc(in.Below(6), 0, &address, bp);
    }
}

// Bytes a read leaves alone are found as they were.
constexpr uint8_t kUntouched = 0xC5;

// A memory access the input picks: one of the codes, an address near the places, a length.
struct Access {
    uint32_t code, address, length;
};
inline Access PickAccess(Watch& watch, Input& in, std::initializer_list<uint32_t> codes,
                         std::initializer_list<uint32_t> places, uint32_t top = 0xFFFFFFFF) {
    const uint32_t code = in.OneOf(codes);
    const uint32_t address = in.Address(places, top), length = in.Length(0x10000);
    watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    return {code, address, length};
}

// AG_MemAcc with one of the read codes, into exactly the length asked for (a byte written past it
// is a sanitizer report); nothing past the top of the space is touched.
template <class Rig>
void ReadMemory(Rig& rig, Input& in, std::initializer_list<uint32_t> codes, std::initializer_list<uint32_t> places,
                uint32_t top = 0xFFFFFFFF) {
    const auto [code, address, length] = PickAccess(rig.watch, in, codes, places, top);
    std::vector<uint8_t> buffer(length, kUntouched);
    tslink::TAgMemAccRecord record{address, 0};
    rig.driver.AG_MemAcc(code, buffer.data(), &record, length);
    const uint64_t end = uint64_t(top) + 1;
    const uint64_t inside = std::min<uint64_t>(length, end - std::min<uint64_t>(address, end));
    for (uint64_t i = inside; i < length; ++i)
        if (buffer[size_t(i)] != kUntouched) rig.watch.Fail("a read wrote a byte past the top of the space");
}

// AG_MemAcc with one of the write codes (the first: the plain write, whose bytes answered with
// success the truth check looks for in the target; the others write downloads, which reach the
// target when the download ends).
template <class Rig>
void WriteMemory(Rig& rig, Input& in, std::initializer_list<uint32_t> codes, std::initializer_list<uint32_t> places,
                 uint32_t top = 0xFFFFFFFF) {
    const auto [code, address, length] = PickAccess(rig.watch, in, codes, places, top);
    std::vector<uint8_t> bytes = in.Bytes(length);
    tslink::TAgMemAccRecord record{address, 0};
    const uint32_t result = rig.driver.AG_MemAcc(code, bytes.data(), &record, length);
    if constexpr (ChecksTruth<Rig>::value)
        if (result == 0 && code == *codes.begin()) rig.truth.answered.push_back({address, bytes});
}

// A download as uVision makes it: the download writes of a few records, then the flash check and
// the flash download (which may fail: no algorithm for the address, a record the check refuses).
template <class Rig>
void DownloadExport(Rig& rig, Input& in, uint32_t downloadCode, std::initializer_list<uint32_t> places,
                    uint32_t top = 0xFFFFFFFF) {
    const uint32_t records = 1 + in.Below(3);
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t address = in.Address(places, top), length = 1 + in.Below(64);
        rig.watch.Detail(Hex(address) + " " + std::to_string(length));
        std::vector<uint8_t> bytes = in.Bytes(length);
        tslink::TAgMemAccRecord record{address, 0};
        rig.driver.AG_MemAcc(downloadCode, bytes.data(), &record, length);
    }
    if (rig.driver.AG_Init(tslink::kAgCheckDownload, nullptr) == 0) rig.driver.AG_Init(tslink::kAgDownload, nullptr);
}

// AG_MemAcc with any code below codes, with or without a buffer.
template <class Rig>
void MemAccAnyCode(Rig& rig, Input& in, uint32_t codes, std::initializer_list<uint32_t> places,
                   uint32_t top = 0xFFFFFFFF) {
    const uint32_t code = in.Below(codes), address = in.Address(places, top), length = in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> buffer(length, kUntouched);
    tslink::TAgMemAccRecord record{address, in.Word()};
    rig.driver.AG_MemAcc(code, in.Flag() ? buffer.data() : nullptr, &record, length);
}

// AG_MemAtt with any code below codes, over any range; the attribute word (of the driver's width,
// Word) the host is handed is read and written, as it does. A refused call leaves the record as
// it was: only an answered code 2 hands out a word.
template <class Word, class Rig>
void MemAtt(Rig& rig, Input& in, uint32_t codes, std::initializer_list<uint32_t> places, uint32_t top = 0xFFFFFFFF) {
    const uint32_t code = in.Below(codes);
    const uint32_t bits = in.Flag() ? in.Word() : in.Byte();
    tslink::TAgMemAttRecord record{};
    record.address = in.Address(places, top);
    record.length = in.Flag() ? in.Word() : in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(bits) + " " + Hex(record.address) + " " + Hex(record.length));
    if (rig.driver.AG_MemAtt(code, bits, &record) == tslink::kAgOk && code == 2 && record.attributeWord)
        *reinterpret_cast<Word*>(record.attributeWord) |= 0;
}

// A breakpoint of the host's list (up to twelve), at one of the favourites or anywhere, enabled or
// not, now and then with a command.
template <class Rig>
void SetBreakpoint(Rig& rig, Input& in, std::initializer_list<uint32_t> favourites,
                   std::initializer_list<uint32_t> places, uint32_t top = 0xFFFFFFFF) {
    if (rig.nodes.size() >= 12) return;
    auto node = std::make_unique<tslink::TUvBreakpoint>();
    node->address = in.Flag() ? in.OneOf(favourites) : in.Address(places, top);
    node->flags = (in.Flag() ? tslink::kBpEnabled : 0) | in.Below(3);
    node->count = int32_t(in.Below(4));
    node->command = in.Below(4) == 0 ? "BS \\\\x" : nullptr;
    rig.watch.Detail(Hex(node->address) + " flags " + Hex(node->flags) + " count " + std::to_string(node->count));
    tslink::TUvBreakpoint* bp = node.get();
    rig.nodes.push_back(std::move(node));
    Relink(rig);
    uint32_t address = bp->address;
    rig.driver.AG_BreakFunc(1, 0, &address, bp);
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
}

// AG_RegAcc read and write of a register number picks.
template <class Rig>
void ReadRegister(Rig& rig, Input& in, uint32_t (*pick)(Input&)) {
    uint32_t number = pick(in), value = 0;
    rig.watch.Detail(std::to_string(number));
    rig.driver.AG_RegAcc(1, number, &value);
}
template <class Rig>
void WriteRegister(Rig& rig, Input& in, uint32_t (*pick)(Input&)) {
    uint32_t number = pick(in), value = in.Word();
    rig.watch.Detail(std::to_string(number) + " " + Hex(value));
    rig.driver.AG_RegAcc(2, number, &value);
}

template <class Rig>
void AllRegisters(Rig& rig, Input& in) {
    uint8_t block[256] = {};
    rig.driver.AG_AllReg(in.Below(4), block);
}

// A stop while nothing runs (it may come late, after the run it was meant for ended).
template <class Rig>
void StopWhileIdle(Rig& rig, Input&) {
    rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr);
}

// The register view's callbacks as the host calls them, once the driver registered its view (the
// rig keeps the description as `view`): get with any code on an item of the view or one outside
// it, or an edit with any value.
template <class Rig>
void RegisterViewCall(Rig& rig, Input& in) {
    tslink::TRegViewDesc& view = rig.view;
    if (!view.get || !view.set || !view.items || view.itemCount <= 0) return;
    tslink::TUvRegItem outside{};
    outside.group = in.Half();
    outside.item = in.Half();
    tslink::TUvRegItem* item = in.Below(8) == 0 ? &outside : &view.items[in.Below(uint32_t(view.itemCount))];
    if (in.Flag()) {
        const uint32_t code = in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0x80000000u, 0x40000000u, 0u});
        rig.watch.Detail("get " + Hex(item->group) + "/" + Hex(item->item) + " " + Hex(code));
        view.get(in.Below(16) == 0 ? nullptr : item, code);
    } else {
        uint64_t value = in.Word();
        value |= uint64_t(in.Word()) << 32;
        rig.watch.Detail("set " + Hex(item->group) + "/" + Hex(item->item) + " " + Hex(uint32_t(value)));
        view.set(item, &value);
    }
}

template <class Rig>
void History(Rig& rig, Input& in) {
    uint8_t record[64] = {};
    rig.driver.AG_HistFunc(in.Below(5), int32_t(in.Byte()), int32_t(in.Byte()), record);
}

// The run exports. A rig for these also answers Executing() (its engine still runs) and Run(code,
// address, in), which calls RunWithStop with the seam that delivers its stops.

// A run export: a stop request at the chosen status poll of its run loop. stopper: the seam that
// calls the stop there (StopAtPoll, CancelStop).
template <class Rig, class Stopper>
void RunWithStop(Rig& rig, Stopper& stopper, uint32_t code, uint32_t* address, Input& in) {
    const uint32_t poll = 1 + in.Below(24);
    rig.watch.Detail("stop at poll " + std::to_string(poll));
    stopper.StopAtPoll(poll, [&rig] { rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr); });
    rig.driver.AG_GoStep(code, 0, address);
    stopper.CancelStop();
    if (rig.Executing()) rig.watch.Fail("the run export returned with the engine executing");
}

template <class Rig>
void StepExport(Rig& rig, Input& in) {
    const uint32_t count = in.OneOf<uint32_t>({1, 1, 2, 3, 5, 17});
    rig.watch.Detail(std::to_string(count));
    rig.driver.AG_GoStep(tslink::kGoStep, count, nullptr);
    if (rig.Executing()) rig.watch.Fail("the step export returned with the engine executing");
}

template <class Rig>
void GoExport(Rig& rig, Input& in) {
    rig.Run(tslink::kGoRun, nullptr, in);
}

// A go-until to an address: one of the places that matter to the target (when the input's flag is
// set) or any address of places.
template <class Rig>
void GoUntilExport(Rig& rig, Input& in, std::initializer_list<uint32_t> targets, std::initializer_list<uint32_t> places,
             uint32_t top = 0xFFFFFFFF) {
    uint32_t address = in.Flag() ? in.OneOf<uint32_t>(targets) : in.Address(places, top);
    rig.watch.Detail(Hex(address));
    rig.Run(tslink::kGoUntil, &address, in);
}

}  // namespace hostfuzz
