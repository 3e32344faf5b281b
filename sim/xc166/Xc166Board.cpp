/*
 * Carries out the XC166 board's target commands, OCDS registers and run control, all under one
 * mutex. HandleCommand checks the request length against a per-command table, settles a pending
 * chip reset, then dispatches on the code. Afterwards it advances the board once: a running core
 * executes a slice of instructions, or, in loader mode, the flash loader model looks at its
 * mailbox. Debug word accesses pass through ReadWord and WriteWord, so the debug status and OCDS
 * registers act as registers rather than plain memory. The host-side accessors take the same lock
 * and neither count exchanges nor run the core.
 */
#include "sim/xc166/Xc166Board.h"

#include <cstdio>

namespace sim {

namespace {

constexpr uint32_t kMask = Xc166Memory::kAddressMask;

// Little-endian 24-bit address: the bytes 00 00 C0 give 0xC00000.
uint32_t Address24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Always at least six hex digits, zero-padded, such as 0x00F0F0; 16 chars hold any 32-bit value.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

// The request length of each command 32 to 45; block writes (35) depend on their count.
constexpr size_t kRequestLength[14] = {4, 6, 5, 0, 1, 1, 1, 1, 4, 1, 3, 1, 1, 1};

}  // namespace

// Clearing resetPending_ leaves a new board halted at the reset vector, as ResetCore does, rather
// than letting the first command start it.
Xc166Board::Xc166Board() {
    ResetChip();
    resetPending_ = false;
    ResetDebugInterface();
}

// --- commands

std::optional<std::vector<uint8_t>> Xc166Board::HandleCommand(const uint8_t* request, size_t length) {
    // The command and the exchange that follows it run under one lock, so the host side never sees
    // one without the other.
    std::lock_guard<std::mutex> g(mutex_);
    auto reply = Command(request, length);
    // This runs even for a malformed request with no reply, so every call counts as an exchange.
    AfterExchange();
    return reply;
}

std::optional<std::vector<uint8_t>> Xc166Board::Command(const uint8_t* req, size_t length) {
    // An empty request gets no reply and records no fault.
    if (length == 0) return std::nullopt;
    uint8_t code = req[0];
    if (code < 32 || code > 45) {
        Fault("unknown command " + std::to_string(code));
        return std::nullopt;
    }
    // Command 35 carries its word count in byte 4: a count of 3 expects 5 + 6 = 11 bytes. A
    // request too short to hold the count expects 5, so the mismatch is recorded.
    size_t expected = code == 35 ? (length >= 5 ? 5 + 2 * size_t(req[4]) : 5) : kRequestLength[code - 32];
    if (length != expected) {
        Fault("command " + std::to_string(code) + " with " + std::to_string(length) + " request bytes (" +
              std::to_string(expected) + " expected)");
        return std::nullopt;
    }

    // A chip reset lets the core run from the reset vector unless the very next command holds it.
    bool hold = code == 38 || (code == 42 && req[1] == 0x80 && req[2] == 0);
    // A pending reset is settled by the next well-formed command, before that command acts: a hold
    // halts the core, anything else starts it from the reset vector.
    if (resetPending_) {
        resetPending_ = false;
        if (hold) {
            Halt(kHaltRequest);
        } else {
            Start();
        }
    }

    switch (code) {
        case 32: {
            uint32_t a = Address24(req + 1);
            // An odd address records a fault and replies a zero word with status 1, without
            // reading.
            if (OddAccess(a, "32")) return std::vector<uint8_t>{0, 0, 1};
            uint8_t status = AccessStatus(a, 2);
            // A configured status suppresses the read, and the word is sent as 0.
            uint16_t v = status ? 0 : ReadWord(a);
            return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), status};
        }
        case 33: {
            uint32_t a = Address24(req + 1);
            if (OddAccess(a, "33")) return std::vector<uint8_t>{1};
            uint8_t status = AccessStatus(a, 2);
            if (!status) WriteWord(a, uint16_t(req[4] | req[5] << 8));
            return std::vector<uint8_t>{status};
        }
        case 34: {
            uint32_t a = Address24(req + 1);
            size_t n = req[4];
            // The reply is 2n data bytes plus a trailing status byte; n of 0 gives just the
            // status.
            std::vector<uint8_t> out(2 * n + 1, 0);
            if (OddAccess(a, "34")) {
                out[2 * n] = 1;
                return out;
            }
            // One status covers the whole block: if it touches any configured range, nothing is
            // read.
            uint8_t status = AccessStatus(a, uint32_t(2 * n));
            for (size_t i = 0; i < n && !status; ++i) {
                // Each word address is masked, so a block wraps at the top of the address space.
                uint16_t v = ReadWord((a + uint32_t(2 * i)) & kMask);
                out[2 * i] = uint8_t(v);
                out[2 * i + 1] = uint8_t(v >> 8);
            }
            out[2 * n] = status;
            return out;
        }
        case 35: {
            uint32_t a = Address24(req + 1);
            uint8_t n = req[4];
            // The reply echoes the word count after the status.
            if (OddAccess(a, "35")) return std::vector<uint8_t>{1, n};
            uint8_t status = AccessStatus(a, uint32_t(2 * n));
            for (size_t i = 0; i < n && !status; ++i)
                WriteWord((a + uint32_t(2 * i)) & kMask, uint16_t(req[5 + 2 * i] | req[6 + 2 * i] << 8));
            return std::vector<uint8_t>{status, n};
        }
        case 36: {
            // Clears the OCDS registers and comparators, then replies status 0 and the IDCODE, low
            // byte first.
            ResetDebugInterface();
            return std::vector<uint8_t>{0, uint8_t(kIdcode), uint8_t(kIdcode >> 8), uint8_t(kIdcode >> 16),
                                        uint8_t(kIdcode >> 24)};
        }
        case 37:
            // Leaves resetPending_ set, so the next command decides whether the core stays held.
            ResetChip();
            return std::vector<uint8_t>{0};
        case 38:
            return std::vector<uint8_t>{0};
        case 39:
            ++prepares_;
            return std::vector<uint8_t>{0};
        case 40:
            // In loader mode, moving the PC halts the loader, dropping any operation under way. A
            // running core carries on from the new PC.
            pc_ = Address24(req + 1);
            trapped_ = false;
            if (mode_ == Mode::Loader) Halt(kHaltRequest);
            return std::vector<uint8_t>{0};
        case 41:
            return std::vector<uint8_t>{uint8_t(pc_), uint8_t(pc_ >> 8), uint8_t(pc_ >> 16), 0};
        case 42: {
            uint16_t v = uint16_t(req[1] | req[2] << 8);
            // Value 0x80 is accepted without effect here; its role is the hold above. Other values
            // are recorded but still answered with 0.
            if (v == 0xC3)
                ResetChip();
            else if (v != 0x80)
                Fault("command 42 with value " + std::to_string(v));
            return std::vector<uint8_t>{0};
        }
        case 43:
            return std::vector<uint8_t>{uint8_t(ocdsVersion_), uint8_t(ocdsVersion_ >> 8), 0};
        case 44:
            // With ignoreHalt_ the request is silently not obeyed, and the reply is unchanged.
            if (mode_ != Mode::Halted && !ignoreHalt_) Halt(kHaltRequest);
            return std::vector<uint8_t>{0};
        case 45:
            return std::vector<uint8_t>{0x01, 0x00};
    }
    return std::nullopt;
}

void Xc166Board::Fault(const std::string& text) { faults_.push_back(text); }

bool Xc166Board::OddAccess(uint32_t address, const char* command) {
    if ((address & 1) == 0) return false;
    Fault(std::string("command ") + command + " at the odd address " + Hex(address));
    return true;
}

uint8_t Xc166Board::AccessStatus(uint32_t address, uint32_t bytes) {
    // A zero-byte access, such as command 34 with n = 0, never matches a range.
    if (bytes == 0) return 0;
    // Computed in 64 bits so the end cannot wrap. Ranges are inclusive, and the first one set that
    // overlaps decides the status.
    uint64_t last = uint64_t(address) + bytes - 1;
    for (const StatusRange& r : statusRanges_)
        if (address <= r.last && last >= r.first) return r.status;
    return 0;
}

// --- words and the OCDS registers

bool Xc166Board::IsOcdsRegister(uint32_t a) const {
    switch (a & kMask) {
        case kTriggerSelect: case kTriggerOffset: case kBreakControl: case kOcdsF0F2: case kOcdsF0F4:
        case kDebugSetup: case kDebugStatus:
            return true;
        default:
            return false;
    }
}

uint16_t Xc166Board::DebugStatus() const {
    // Loader mode and a trapped core both read as running, 0x0001.
    if (mode_ != Mode::Halted) return kStatusRunning;
    return haltCause_;
}

uint16_t Xc166Board::ReadWord(uint32_t address) const {
    // The debug status is computed here; it is never stored in memory.
    if ((address & kMask) == kDebugStatus) return DebugStatus();
    return memory_.Word(address);
}

// Applied only by WriteWord to non-OCDS words; LoadImage bypasses it.
uint16_t Xc166Board::WritableBits(uint32_t address) {
    switch (address & kMask) {
        case kCP: return 0xFFFE;    // the register bank is word-aligned: bit 0 reads 0
        case kT3IC: return 0x00FF;  // reserved bits 8 to 15 read 0
        default: return 0xFFFF;
    }
}

void Xc166Board::WriteWord(uint32_t address, uint16_t value) {
    if (IsOcdsRegister(address))
        WriteOcds(address & kMask, value);
    else
        memory_.SetWord(address, uint16_t(value & WritableBits(address)));
}

void Xc166Board::WriteOcds(uint32_t a, uint16_t value) {
    // Every OCDS write is logged, including rejected values.
    ocdsWrites_.push_back({a, value});
    switch (a) {
        case kTriggerSelect:
            // The high byte picks the comparator and the low byte the segment for the next offset
            // write: 0x0205 picks comparator 2, segment 5.
            selected_ = uint8_t(value >> 8);
            selectedSegment_ = uint8_t(value);
            if (selected_ == 3 || selected_ > 5) Fault("trigger select of comparator " + std::to_string(selected_));
            break;
        case kTriggerOffset:
            // Example: segment 0xC0 with offset 0x0100 stores 0xC00100. Offsets for comparator 3
            // or above 5 are dropped.
            if (selected_ != 3 && selected_ <= 5) comparators_[selected_] = uint32_t(selectedSegment_) << 16 | value;
            break;
        case kBreakControl:
            // Accepted values are 0x21, 0xC21, and 0x429 with any of bits 13 and 14. A rejected
            // value is still stored below.
            if (value != kNoBreak && value != kBreakNext && (value & ~0x6000) != kBreakComparators)
                Fault("break control " + Hex(value));
            break;
        case kDebugStatus:
            // Run acts only when halted, and step only when halted with debug enabled; otherwise
            // the write is ignored without a fault.
            if (value == kRun) {
                if (mode_ == Mode::Halted) Start();
            } else if (value == kStep) {
                if (mode_ == Mode::Halted && DebugEnabled()) SingleStep();
            } else {
                Fault("debug status write " + Hex(value));
            }
            return;  // 0xF0FC holds no written value
        default:
            break;
    }
    memory_.SetWord(a, value);
}

bool Xc166Board::DebugEnabled() const { return (memory_.Word(kDebugSetup) & kDebugEnable) != 0; }

bool Xc166Board::ComparatorHit(uint32_t pc) const {
    uint16_t control = memory_.Word(kBreakControl);
    // Example: control 0x6429 gives singles = 3, checking comparators 0 to 2 as well as the range
    // in 4 and 5.
    if ((control & ~0x6000) != kBreakComparators) return false;
    // The range pair 4..5 is inclusive and checked first; after a debug interface reset both are
    // 0, so PC 0 matches.
    if (comparators_[4] <= pc && pc <= comparators_[5]) return true;
    unsigned singles = (control >> 13) & 3;
    for (unsigned i = 0; i < singles; ++i)
        if (comparators_[i] == pc) return true;
    return false;
}

// --- run control

void Xc166Board::ResetChip() {
    // Stopping the loader before the SFRs are cleared drops any operation under way.
    if (mode_ == Mode::Loader) loader_.Stop();
    for (uint32_t a = Xc166Memory::kSfrBase; a < Xc166Memory::kSfrBase + Xc166Memory::kSfrSize; a += 2)
        memory_.SetWord(a, 0);
    for (uint16_t i = 0; i < 4; ++i) memory_.SetWord(kDPP0 + 2 * i, i);
    memory_.SetWord(kCP, kResetCp);
    memory_.SetWord(kSP, kResetSp);
    pc_ = kResetVector;
    mode_ = Mode::Halted;
    haltCause_ = kHaltRequest;
    trapped_ = false;
    // The core stays halted until the next command chooses between hold and run.
    resetPending_ = true;
}

void Xc166Board::ResetDebugInterface() {
    // 0xF0FC is not written, because its value is always computed by DebugStatus.
    for (uint32_t a : {kTriggerSelect, kTriggerOffset, kOcdsF0F2, kOcdsF0F4, kDebugSetup}) memory_.SetWord(a, 0);
    memory_.SetWord(kBreakControl, kNoBreak);
    for (uint32_t& c : comparators_) c = 0;
    selected_ = selectedSegment_ = 0;
}

void Xc166Board::Start() {
    trapped_ = false;
    // Loader mode needs the PC exactly at the entry and both images in PSRAM; otherwise the core
    // simply runs, even from the entry.
    if (pc_ == Xc166FlashLoader::kEntry && loader_.ImagesPresent()) {
        mode_ = Mode::Loader;
        loader_.Start();
        return;
    }
    mode_ = Mode::Running;
    // skipFirst_ stops 0xC21, and, unless resumeMatch_ is set, the comparators, from matching the
    // first instruction, so a run resumed at a breakpoint moves on.
    skipFirst_ = true;
}

void Xc166Board::Halt(uint16_t cause) {
    if (mode_ == Mode::Loader) loader_.Stop();
    mode_ = Mode::Halted;
    haltCause_ = cause;
    trapped_ = false;
}

void Xc166Board::SingleStep() {
    // Exactly one instruction executes whatever the break settings. If it traps, the core stays in
    // Running, spinning, instead of halting.
    mode_ = Mode::Running;
    skipFirst_ = false;
    ++instructions_;
    Execute();
    if (!trapped_) Halt(kHaltStep);
}

void Xc166Board::AfterExchange() {
    // Counted before the loader looks, so its takenAt and endedAt values start at 1.
    ++exchanges_;
    if (mode_ == Mode::Running)
        RunSlice(perExchange_);
    else if (mode_ == Mode::Loader && DebugEnabled() && memory_.Word(kBreakControl) == kBreakNext && !ignoreHalt_)
        Halt(kHaltBreak);
    else if (mode_ == Mode::Loader)
        loader_.AfterExchange(exchanges_);
}

void Xc166Board::RunSlice(uint32_t budget) {
    // The loop ends early once a halt, or anything else in Execute, leaves Running mode.
    for (uint32_t i = 0; i < budget && mode_ == Mode::Running; ++i) {
        bool first = skipFirst_;
        skipFirst_ = false;
        if (DebugEnabled()) {
            // Example: right after Start, the first pass is exempt and executes, and the second
            // pass halts, so exactly one instruction runs under 0xC21.
            if (!first && memory_.Word(kBreakControl) == kBreakNext && !ignoreHalt_) {
                Halt(kHaltBreak);
                return;
            }
            if ((!first || resumeMatch_) && !trapped_ && ComparatorHit(pc_)) {
                Halt(kHaltComparator);
                return;
            }
        }
        // A trapped core still counts instructions but executes none, spinning at pc_.
        ++instructions_;
        if (!trapped_) Execute();
    }
}

// --- test and host side

bool Xc166Board::LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    // All or nothing: every byte is checked before any is written.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!memory_.Mapped(address + uint32_t(i))) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t a = (address + uint32_t(i)) & kMask;
        // Flash bytes go through SetFlashByte, others through SetByte, bypassing WritableBits and
        // the OCDS side effects.
        if (Xc166Memory::InFlash(a))
            memory_.SetFlashByte(a, bytes[i]);
        else
            memory_.SetByte(a, bytes[i]);
    }
    return true;
}

std::vector<uint8_t> Xc166Board::Peek(uint32_t address, uint32_t length) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<uint8_t> out(length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = (address + i) & kMask;
        // Reads the aligned word and takes its low byte for an even address, its high byte for an
        // odd one, so 0xF0FC shows the debug status.
        out[i] = uint8_t(ReadWord(a & ~1u) >> (8 * (a & 1)));
    }
    return out;
}

bool Xc166Board::Mapped(uint32_t address, uint32_t length) const {
    std::lock_guard<std::mutex> g(mutex_);
    for (uint32_t i = 0; i < length; ++i)
        if (!memory_.Mapped((address + i) & kMask)) return false;
    return true;
}

uint16_t Xc166Board::PeekWord(uint32_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return ReadWord(address & kMask);
}

uint32_t Xc166Board::Pc() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pc_;
}

void Xc166Board::SetPc(uint32_t pc) {
    std::lock_guard<std::mutex> g(mutex_);
    pc_ = pc & kMask;
}

uint16_t Xc166Board::R(int n) const {
    std::lock_guard<std::mutex> g(mutex_);
    // n is masked to 0..15, so R(17) reads R1.
    return Gpr(unsigned(n) & 15);
}

void Xc166Board::SetR(int n, uint16_t value) {
    std::lock_guard<std::mutex> g(mutex_);
    SetGpr(unsigned(n) & 15, value);
}

void Xc166Board::ResetCore() {
    std::lock_guard<std::mutex> g(mutex_);
    ResetChip();
    // Unlike command 37, no reset is left pending: the core stays halted at the reset vector.
    resetPending_ = false;
}

bool Xc166Board::Running() const {
    std::lock_guard<std::mutex> g(mutex_);
    return mode_ != Mode::Halted;
}

bool Xc166Board::LoaderRunning() const {
    std::lock_guard<std::mutex> g(mutex_);
    return mode_ == Mode::Loader;
}

size_t Xc166Board::Exchanges() const {
    std::lock_guard<std::mutex> g(mutex_);
    return exchanges_;
}

void Xc166Board::SetInstructionsPerExchange(uint32_t n) {
    std::lock_guard<std::mutex> g(mutex_);
    perExchange_ = n;
}

void Xc166Board::SetOcdsVersion(uint16_t version) {
    std::lock_guard<std::mutex> g(mutex_);
    ocdsVersion_ = version;
}

void Xc166Board::SetResumeMatch(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    resumeMatch_ = on;
}

void Xc166Board::SetIgnoreHaltRequests(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    ignoreHalt_ = on;
}

void Xc166Board::SetAccessStatus(uint32_t first, uint32_t last, uint8_t status) {
    std::lock_guard<std::mutex> g(mutex_);
    // Both ends are masked, and ranges are appended, so on overlap the earliest range set wins.
    statusRanges_.push_back({first & kMask, last & kMask, status});
}

void Xc166Board::ClearAccessStatus() {
    std::lock_guard<std::mutex> g(mutex_);
    statusRanges_.clear();
}

void Xc166Board::SetExpectedLoader(std::vector<uint8_t> loader, std::vector<uint8_t> block) {
    std::lock_guard<std::mutex> g(mutex_);
    loader_.SetExpectedImages(std::move(loader), std::move(block));
}

void Xc166Board::SetLoaderNeverReady(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    loader_.SetNeverReady(on);
}

void Xc166Board::SetLoaderNeverFinishes(size_t operation) {
    std::lock_guard<std::mutex> g(mutex_);
    loader_.SetNeverFinishes(operation);
}

void Xc166Board::SetLoaderRefuses(size_t operation) {
    std::lock_guard<std::mutex> g(mutex_);
    loader_.SetRefuses(operation);
}

std::vector<std::string> Xc166Board::Faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_;
}

std::vector<Xc166Board::ExecutionFault> Xc166Board::ExecutionFaults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return executionFaults_;
}

size_t Xc166Board::PrepareCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return prepares_;
}

std::vector<Xc166Board::OcdsWrite> Xc166Board::OcdsWrites() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ocdsWrites_;
}

std::vector<Xc166FlashLoader::Operation> Xc166Board::LoaderOperations() const {
    std::lock_guard<std::mutex> g(mutex_);
    return loader_.Operations();
}

size_t Xc166Board::LoaderHandshakes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return loader_.Handshakes();
}

void Xc166Board::ClearRecord() {
    std::lock_guard<std::mutex> g(mutex_);
    faults_.clear();
    executionFaults_.clear();
    ocdsWrites_.clear();
    prepares_ = 0;
    // Resetting exchanges_ also restarts the loader's exchange numbers; instructions_ is not
    // cleared.
    exchanges_ = 0;
    loader_.ClearRecord();
}

}  // namespace sim
