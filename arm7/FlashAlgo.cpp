/*
 * Runs the routines of a loaded flash algorithm on the target core. PlaceAlgorithm must succeed
 * first: it plants the trap after the code, writes the image to target RAM, verifies it and
 * records the RAM window. Each Flash* entry goes through CallAlgorithm, which loads arguments,
 * stack, return address and mode, and then RunAlgorithm. RunAlgorithm starts the core with
 * watchpoint 1 on the trap, polls the halt status and reads the registers back; R0 == 0 means
 * success. Status results are 0 for success and 1 for failure. BuildSectorList separately expands
 * the device's sector groups and marks the sectors that a download range wrote.
 */
#include "arm7/FlashAlgo.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace arm7 {

namespace {
// An algorithm runs in supervisor mode with IRQ and FIQ disabled, in ARM state.
constexpr int32_t kAlgorithmCpsr = kResetCpsr;
}  // namespace

// Copies current, sets watchpoint 1 from the arguments with the fixed fetch control mask, and
// clears watchpoint 0 with an all-ones data mask. Every other entry keeps its current value.
TWatchpointSet FlashWatchpoints(const TWatchpointSet& current, uint32_t wp1Address, int32_t wp1AddressMask,
                                int32_t wp1DataMask, int32_t wp1Control, int32_t debugControl) {
    TWatchpointSet wp = current;
    wp[TWatchpointSet::WP1_ADDRESS_VALUE] = int32_t(wp1Address);
    wp[TWatchpointSet::WP1_ADDRESS_MASK] = wp1AddressMask;
    wp[TWatchpointSet::WP1_DATA_MASK] = wp1DataMask;
    wp[TWatchpointSet::WP1_CONTROL_VALUE] = wp1Control;
    wp[TWatchpointSet::WP1_CONTROL_MASK] = kWpFetchControlMask;
    wp[TWatchpointSet::WP0_ADDRESS_VALUE] = 0;
    wp[TWatchpointSet::WP0_ADDRESS_MASK] = 0;
    wp[TWatchpointSet::WP0_DATA_MASK] = int32_t(0xFFFFFFFF);
    wp[TWatchpointSet::WP0_CONTROL_VALUE] = 0;
    wp[TWatchpointSet::WP0_CONTROL_MASK] = 0;
    wp[TWatchpointSet::DEBUG_CONTROL] = debugControl;
    return wp;
}

// The probe lock spans all three exchanges so no other exchange falls between them. WriteCoreState
// may set the Thumb mark in regs, so the edited regs are stored back.
void StartCoreWith(Arm7Engine& engine, const TWatchpointSet& watchpoints) {
    std::lock_guard<platform::RecursiveLock> hold(engine.ProbeLock());
    TArmRegisters regs = engine.Registers();
    Latched(engine.Port().WriteCoreState(regs, watchpoints));
    engine.SetRegisters(regs);
    Latched(engine.Port().SetRunIndicator(true));
    Latched(engine.Port().StartCoreCommand());
}

FlashAlgo::FlashAlgo(Arm7Engine& engine, Elf& elf, FlashAlgoParams params)
    : engine_(engine), elf_(elf), params_(params) {}

// The buffer test fails when the page buffer would overlap the trap: BreakPoint 0x400 needs a data
// end of at least 0x408. A data end of 0 means no global data object was found.
bool FlashAlgo::CheckAlgorithmType() const {
    const TFlashAlgorithm& a = Algorithm();
    // The page buffer starts at the data end: behind the code, the trap word and its zero word.
    const bool bufferClear = a.breakPoint == kAbsent || uint64_t(a.dataEnd) >= uint64_t(a.breakPoint) + 8;
    return a.device.ProgrammableType() && a.device.pageSize != 0 && a.device.pageSize <= kMaxPageSize &&
           a.dataEnd != 0 && bufferClear;
}

int FlashAlgo::PlaceAlgorithm(uint32_t ramBase, uint32_t ramSize) {
    TFlashAlgorithm& a = elf_.MutableAlgorithm();
    if (a.init == kAbsent || a.unInit == kAbsent || a.eraseChip == kAbsent || a.eraseSector == kAbsent ||
        a.programPage == kAbsent || a.breakPoint == kAbsent)
        return 1;
    // Code and trap, then the page buffer from the data end, then the stack: all inside the RAM.
    const uint64_t codeEnd = uint64_t(a.breakPoint) + 8;
    // Example: BreakPoint 0x400, data end 0x500, page size 0x100 and stack reserve 0x200 give
    // max(0x408, 0x500) + 0x100 + 0x200 = 0x800 bytes, which must not exceed ramSize.
    const uint64_t needed = std::max<uint64_t>(codeEnd, a.dataEnd) + a.device.pageSize + params_.stackReserve;
    // The window must end at or below 4 GiB, so the stack top ramBase + ramSize fits in 32 bits.
    if (needed > ramSize || uint64_t(ramBase) + ramSize > 0x100000000ull) return 1;
    a.ramBase = ramBase;
    a.ramSize = ramSize;
    a.trapOffset = a.breakPoint;
    ramBase_ = ramBase;
    ramSize_ = ramSize;
    std::vector<uint8_t>& image = elf_.MutableImage().image;
    const uint8_t trap[8] = {0xFE, 0xFF, 0xFF, 0xEA, 0, 0, 0, 0};
    // These bytes are kTrapWord in little-endian order followed by a zero word. They are written
    // into the host image as well, so the compare below sees them.
    std::memcpy(&image[a.trapOffset], trap, sizeof trap);
    // Only image bytes 0 through trapOffset + 7 go to the target.
    const uint32_t length = a.trapOffset + 8;
    MemoryCache& memory = engine_.Cache();
    if (memory.WriteTargetMemoryDirect(ramBase, image.data(), length) != 0) return 1;
    if (engine_.LostConnection() || engine_.Port().LinkError()) return 1;
    // The link is tested between the write and the read-back; a nonzero compare result fails the
    // placement.
    if (memory.CompareTargetMemory(ramBase, image.data(), length)) return 1;
    return engine_.Port().LinkError() ? 1 : 0;
}

uint32_t FlashAlgo::PollLimit(uint32_t timeout) const {
    // Example: timeout 500 with 4 polls per unit gives 2000 polls, unless that exceeds pollCap, in
    // which case pollFallback is used. The 64-bit product cannot wrap.
    const uint64_t n = uint64_t(timeout) * params_.pollsPerTimeout;
    return n > params_.pollCap ? params_.pollFallback : uint32_t(n);
}

int FlashAlgo::CallAlgorithm(uint32_t timeout, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r10,
                             uint32_t r11, uint32_t r12, uint32_t entry) {
    const TFlashAlgorithm& a = Algorithm();
    int result = 1;
    // Each retry rebuilds the registers from the engine's current set, because a failed run leaves
    // the core's state there. With maxRuns 0 the result is 1.
    for (uint32_t run = 0; run < params_.maxRuns; ++run) {
        TArmRegisters regs = engine_.Registers();
        // The stack starts at the top of the RAM window. The return address is the trap, so
        // returning from the routine branches to itself where watchpoint 1 catches it.
        const int32_t sp = int32_t(a.ramBase + a.ramSize);
        const int32_t lr = int32_t(a.ramBase + a.trapOffset);
        regs[TArmRegisters::R0] = int32_t(r0);
        regs[TArmRegisters::R1] = int32_t(r1);
        regs[TArmRegisters::R2] = int32_t(r2);
        regs[TArmRegisters::R3] = int32_t(r3);
        regs[TArmRegisters::R9] = int32_t(a.ramBase + a.staticBase);
        regs[TArmRegisters::R10] = int32_t(r10);
        regs[TArmRegisters::R11] = int32_t(r11);
        regs[TArmRegisters::R12] = int32_t(r12);
        // Each listed R13 index is followed by that mode's R14 in the register layout, so bank + 1
        // sets the link register.
        for (size_t bank : {size_t(TArmRegisters::R13), size_t(TArmRegisters::R13_IRQ), size_t(TArmRegisters::R13_SVC),
                            size_t(TArmRegisters::R13_ABT), size_t(TArmRegisters::R13_UND)}) {
            regs[bank] = sp;
            regs[bank + 1] = lr;
        }
        regs[TArmRegisters::PC] = int32_t(a.ramBase + entry);
        regs[TArmRegisters::CPSR] = kAlgorithmCpsr;
        for (size_t s = TArmRegisters::SPSR_FIQ; s <= TArmRegisters::SPSR_UND; ++s) regs[s] = kAlgorithmCpsr;
        engine_.SetRegisters(regs);
        result = RunAlgorithm(timeout);
        if (result == 0) break;
    }
    return result;
}

int FlashAlgo::RunAlgorithm(uint32_t timeout) {
    // runs_ and polls_ accumulate across calls.
    ++runs_;
    uint32_t polls = PollLimit(timeout);
    if (engine_.CheckLinkLost()) return 1;
    DebugPort& port = engine_.Port();
    bool running = true;
    StartCoreWith(engine_, FlashWatchpoints(engine_.Watchpoints(), Algorithm().ramBase + Algorithm().trapOffset, 3,
                                            int32_t(0xFFFFFFFF), kWpEnable, kDebugControlStep));
    auto linkDown = [&] { return port.LinkError() || engine_.LostConnection(); };
    uint8_t status = 0;
    // Polling ends on halt bit 0, a link failure or an empty poll budget. The lock is taken per
    // poll so other probe users can interleave between polls.
    while (running && !linkDown() && polls > 0) {
        {
            std::lock_guard<platform::RecursiveLock> hold(engine_.ProbeLock());
            if (port.ReadHaltStatus(status) == PortStatus::kOk && (status & 1)) running = false;
        }
        --polls;
        ++polls_;
    }
    std::lock_guard<platform::RecursiveLock> hold(engine_.ProbeLock());
    Latched(port.SetRunIndicator(false));
    TArmRegisters regs = engine_.Registers();
    // Timed out: request a halt and enter debug state so the registers read back reflect where the
    // core stopped.
    if (running && !linkDown()) {
        // No return within the time: stop the core and read what it left.
        Latched(port.ReadHaltStatus(status));
        Latched(port.RequestHalt());
        Latched(port.ReadHaltStatus(status));
        Latched(port.EnterDebugCommand());
        Latched(port.ReadCoreState(regs));
        engine_.SetRegisters(regs);
        return 1;
    }
    Latched(port.EnterDebugCommand());
    Latched(port.ReadCoreState(regs));
    engine_.SetRegisters(regs);
    // A link lost during the run fails the call even though registers were read.
    if (running || linkDown()) return 1;
    return regs[TArmRegisters::R0] == 0 ? 0 : 1;
}

// Init receives the address in r0 and the clock in r1, and is limited by the program timeout, as
// UnInit is.
int FlashAlgo::FlashInit(uint32_t address, uint32_t clock) {
    const TFlashAlgorithm& a = Algorithm();
    return CallAlgorithm(a.device.programTimeout, address, clock, 0, 0, 0, 0, 0, a.init);
}

int FlashAlgo::FlashUnInit() {
    const TFlashAlgorithm& a = Algorithm();
    return CallAlgorithm(a.device.programTimeout, 0, 0, 0, 0, 0, 0, 0, a.unInit);
}

int FlashAlgo::FlashEraseChip() {
    const TFlashAlgorithm& a = Algorithm();
    return CallAlgorithm(a.device.eraseTimeout, 0, 0, 0, 0, 0, 0, 0, a.eraseChip);
}

int FlashAlgo::FlashEraseSector(uint32_t address) {
    const TFlashAlgorithm& a = Algorithm();
    return CallAlgorithm(a.device.eraseTimeout, address, 0, 0, 0, 0, 0, 0, a.eraseSector);
}

// r0 is the flash address, r1 the byte count and r2 the target address of the page buffer.
int FlashAlgo::FlashProgramPage(uint32_t address, uint32_t size, uint32_t buffer) {
    const TFlashAlgorithm& a = Algorithm();
    return CallAlgorithm(a.device.programTimeout, address, size, buffer, 0, 0, 0, 0, a.programPage);
}

// Example: base 0x100000, size 0x20000, groups (0x4000 at 0) and (0x10000 at 0x10000). The first
// group spans up to the next group's offset and gives four 0x4000 sectors from 0x100000; the last
// spans to the device size and gives 0x110000..0x11FFFF. Offset shifts every address.
bool FlashAlgo::BuildSectorList(const TDownloadRange& range, uint32_t offset) {
    sectors_.clear();
    const TFlashDevice& d = Algorithm().device;
    const size_t groups = std::min<size_t>(d.sectors.size(), kFlashSectorGroups);
    for (size_t g = 0; g < groups; ++g) {
        const TSectorGroup& group = d.sectors[g];
        const uint64_t end = g + 1 < groups ? d.sectors[g + 1].offset : d.size;
        for (uint64_t at = group.offset; at < end; at += group.size) {
            // A zero-size group or a full list ends the build with true, keeping the sectors so
            // far and marking none touched. The list holds at most kMaxSectors - 1 entries.
            if (group.size == 0 || sectors_.size() + 1 >= kMaxSectors) return true;
            TFlashSector s;
            s.used = true;
            s.first = uint32_t(d.base + at + offset);
            s.last = uint32_t(s.first + group.size - 1);
            sectors_.push_back(s);
        }
    }
    // Without an allocated range, no sector is marked touched.
    if (!range.allocated) return false;
    for (TFlashSector& s : sectors_) {
        const uint32_t from = std::max(s.first, range.first);
        const uint32_t to = std::min(s.last, range.last);
        if (from > to || s.first > s.last) continue;
        // written has one byte per address from range.first; a sector is touched when its overlap
        // with the range holds any byte equal to 1.
        const uint8_t* map = range.written.data() + (from - range.first);
        s.touched = std::memchr(map, 1, size_t(to - from) + 1) != nullptr;
    }
    return false;
}

}  // namespace arm7
