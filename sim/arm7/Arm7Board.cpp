/*
 * Models an ARM7 board behind the probe on a Unicorn ARM engine, with flash, RAM and a flash
 * controller mapped into it and every other address reading as zero. The probe hands target
 * commands to HandleCommand, which first lets a running core execute a slice of instructions and
 * then answers through Serve from the core's registers, memory and EmbeddedICE words. RunSlice
 * steps one instruction at a time and stops at a watchpoint match or an engine error. After each
 * step, flash bytes the core stored are put back from flash_, so flash changes only through the
 * controller's commands. mutex_ is recursive because locked methods call one another.
 */
#include "sim/arm7/Arm7Board.h"
#include "link/common/LittleEndian.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

// The acknowledgement byte the target commands answer with.
constexpr uint8_t kAck = 0x81;
constexpr uint32_t kModeMask = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kModeUsr = 0x10, kModeFiq = 0x11, kModeIrq = 0x12, kModeSvc = 0x13, kModeAbt = 0x17,
                   kModeUnd = 0x1B;
// ARM7TDMI has no A bit: the core's cpsr shows the flags, I, F, T and the mode only.
constexpr uint32_t kCpsrBits = 0xF00000FF;


// Unicorn's number of core register r0..r15 (r13 to r15 are not after r12 there).
int UcCore(int n) {
    if (n == 13) return UC_ARM_REG_SP;
    if (n == 14) return UC_ARM_REG_LR;
    if (n == 15) return UC_ARM_REG_PC;
    return UC_ARM_REG_R0 + n;
}

// EmbeddedICE register numbers in the order command 37 carries the watchpoint set.
constexpr unsigned kWatchpointOrder[13] = {13, 12, 11, 10, 9, 8, 21, 20, 19, 18, 17, 16, 0};

}  // namespace

// The engine and the flash write hook id; the destructor closes the engine.
struct Arm7Board::Uc {
    uc_engine* engine = nullptr;
    uc_hook flashWriteHook = 0;
};

// Static callbacks that Unicorn calls with the board as user data; controller callbacks receive
// the offset within the mapped page.
struct UcHooks {
    static uint64_t ZeroRead(uc_engine*, uint64_t, unsigned, void*) { return 0; }
    static void IgnoreWrite(uc_engine*, uint64_t, unsigned, uint64_t, void*) {}
    static uint64_t CtrlRead(uc_engine*, uint64_t offset, unsigned, void* board) {
        return static_cast<Arm7Board*>(board)->ControllerRead(uint32_t(offset));
    }
    static void CtrlWrite(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* board) {
        static_cast<Arm7Board*>(board)->ControllerWrite(uint32_t(offset), uint32_t(value));
    }
    // Records each flash byte the core stores so that RestoreFlash can undo it after the
    // instruction.
    static void FlashWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* board) {
        auto* b = static_cast<Arm7Board*>(board);
        for (int i = 0; i < size; ++i) b->flashTouched_.push_back(uint32_t(address) + i);
    }
};

// Flash starts erased, all 0xFF, in flash_ and in the engine's copy.
Arm7Board::Arm7Board() : uc_(std::make_unique<Uc>()), flash_(kFlashSize, 0xFF) {
    if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_->engine) != UC_ERR_OK)
        throw std::runtime_error("unicorn: cannot open an ARM engine");
    uc_engine* uc = uc_->engine;
    uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
    uc_mem_map(uc, kFlashBase, kFlashSize, UC_PROT_ALL);
    uc_mem_write(uc, kFlashBase, flash_.data(), flash_.size());
    uc_mem_map(uc, kRamBase, kRamSize, UC_PROT_ALL);
    // The controller page goes to ControllerRead and ControllerWrite, so the core's stores there
    // run flash commands.
    uc_mmio_map(uc, kFlashCtrl, 0x1000, UcHooks::CtrlRead, this, UcHooks::CtrlWrite, this);
    // Everything else reads as zero and ignores writes.
    const uint64_t gaps[3][2] = {{kFlashBase + kFlashSize, kRamBase},
                                 {kRamBase + kRamSize, kFlashCtrl},
                                 {kFlashCtrl + 0x1000, 0x100000000ull}};
    for (auto& g : gaps)
        uc_mmio_map(uc, g[0], size_t(g[1] - g[0]), UcHooks::ZeroRead, nullptr, UcHooks::IgnoreWrite, nullptr);
    // The hook lets the store land in the engine so the instruction completes; AfterInstruction
    // then restores the bytes.
    uc_hook_add(uc, &uc_->flashWriteHook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&UcHooks::FlashWrite), this,
                uint64_t(kFlashBase), uint64_t(kFlashBase + kFlashSize - 1));
    ResetCore();
}

Arm7Board::~Arm7Board() {
    if (uc_->engine) uc_close(uc_->engine);
}

uint32_t Arm7Board::Reg(int r) {
    uint32_t v = 0;
    uc_reg_read(uc_->engine, r, &v);
    return v;
}
void Arm7Board::SetReg(int r, uint32_t v) { uc_reg_write(uc_->engine, r, &v); }
// Masking on both read and write keeps bits outside kCpsrBits out of every reported or written
// cpsr.
uint32_t Arm7Board::ReadCpsr() { return Reg(UC_ARM_REG_CPSR) & kCpsrBits; }
void Arm7Board::WriteCpsr(uint32_t v) { SetReg(UC_ARM_REG_CPSR, v & kCpsrBits); }
bool Arm7Board::Thumb() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return (ReadCpsr() & kThumbBit) != 0;
}

void Arm7Board::ResetCore() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // The core leaves reset in Supervisor mode; its spsr is unpredictable on the chip, and this
    // board holds the value the probe reports for it after a reset.
    BankedWrite(kModeSvc, -1, 0xD3);
    WriteCpsr(0xD3);
    // pc 0 is the reset vector; with running_ false the core stays halted there.
    SetReg(UC_ARM_REG_PC, 0);
    running_ = false;
    fault_.clear();
}

uint32_t Arm7Board::CoreRegister(int number) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (number == 16) return ReadCpsr();
    // Bit 0 is cleared because the engine's pc carries it in Thumb state.
    if (number == 15) return Reg(UC_ARM_REG_PC) & ~1u;
    return Reg(UcCore(number));
}

uint32_t Arm7Board::ModeRegister(uint32_t mode, int number) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return BankedRead(mode, number);
}

// Registers 8..14 and the spsr of another mode, reached by switching the core's mode briefly.
uint32_t Arm7Board::BankedRead(uint32_t mode, int reg) {
    uint32_t cpsr = Reg(UC_ARM_REG_CPSR);
    // The T bit is cleared in the temporary cpsr, and the saved cpsr, mode and T included, is
    // written back afterwards; reg -1 selects the mode's spsr.
    SetReg(UC_ARM_REG_CPSR, (cpsr & ~(kModeMask | kThumbBit)) | mode);
    uint32_t v = reg < 0 ? Reg(UC_ARM_REG_SPSR) & kCpsrBits : Reg(UcCore(reg));
    SetReg(UC_ARM_REG_CPSR, cpsr);
    return v;
}

void Arm7Board::BankedWrite(uint32_t mode, int reg, uint32_t value) {
    uint32_t cpsr = Reg(UC_ARM_REG_CPSR);
    SetReg(UC_ARM_REG_CPSR, (cpsr & ~(kModeMask | kThumbBit)) | mode);
    if (reg < 0)
        SetReg(UC_ARM_REG_SPSR, value & kCpsrBits);
    else
        SetReg(UcCore(reg), value);
    SetReg(UC_ARM_REG_CPSR, cpsr);
}

namespace {
// (mode, register) pairs in the order of the banked part of commands 36 and 37; register -1 is the spsr.
struct Banked {
    uint32_t mode;
    int reg;
};
constexpr Banked kBankedOrder[20] = {
    {kModeFiq, -1}, {kModeFiq, 8},  {kModeFiq, 9},  {kModeFiq, 10}, {kModeFiq, 11}, {kModeFiq, 12}, {kModeFiq, 13},
    {kModeFiq, 14}, {kModeIrq, -1}, {kModeIrq, 13}, {kModeIrq, 14}, {kModeSvc, -1}, {kModeSvc, 13}, {kModeSvc, 14},
    {kModeAbt, -1}, {kModeAbt, 13}, {kModeAbt, 14}, {kModeUnd, -1}, {kModeUnd, 13}, {kModeUnd, 14}};
}  // namespace

std::vector<uint8_t> Arm7Board::ReadCoreStateReply() {
    bool thumb = Thumb();
    std::vector<uint8_t> out;
    // Layout: a status byte (0x10 Thumb, 0x01 halted), four zero bytes, then 37 words: r0, the
    // reported pc, cpsr, r1 to r14 of the current mode and the 20 entries of kBankedOrder, 153
    // bytes in all.
    out.push_back(uint8_t((thumb ? 0x10 : 0) | (running_ ? 0 : 0x01)));
    out.insert(out.end(), 4, 0);
    // The probe reports the pc as the debug entry left it: 24 bytes ahead in ARM state, 12 in Thumb.
    uint32_t pc = (Reg(UC_ARM_REG_PC) & ~1u) + (thumb ? 12 : 24);
    tslink::AppendLe32(out, Reg(UC_ARM_REG_R0));
    tslink::AppendLe32(out, pc);
    tslink::AppendLe32(out, ReadCpsr());
    for (int r = 1; r <= 14; ++r) tslink::AppendLe32(out, Reg(UcCore(r)));
    for (const Banked& b : kBankedOrder) tslink::AppendLe32(out, BankedRead(b.mode, b.reg));
    return out;
}

void Arm7Board::WriteCoreState(const uint8_t* w) {
    // The 51 words: 0 to 19 the banked entries, 20 to 33 r1 to r14, 34 the cpsr, 35 and 36 r0 and
    // the pc, 37 the status, 38 to 50 the watchpoint set.
    auto word = [&](int i) { return tslink::GetLe32(w + 4 * i); };
    // The EmbeddedICE registers take their words at any time; the core's registers only in debug
    // state.
    for (int i = 0; i < 13; ++i) ice_[kWatchpointOrder[i]] = word(38 + i);
    if (running_) return;
    uint32_t status = word(37);
    bool thumb = (status & 0x10) != 0;
    // The T bit comes from the status word, not from the cpsr word.
    uint32_t cpsr = (word(34) & ~kThumbBit) | (thumb ? kThumbBit : 0);
    for (int i = 0; i < 20; ++i) BankedWrite(kBankedOrder[i].mode, kBankedOrder[i].reg, word(i));
    WriteCpsr(cpsr & ~kThumbBit);
    // r1 to r14 are written after the cpsr so they land in the banks of the mode it selects.
    for (int r = 1; r <= 14; ++r) SetReg(UcCore(r), word(19 + r));
    uint32_t pc, r0;
    // Thumb state carries the pc in word 35 and r0 in word 36; ARM state the other way round.
    if (thumb) {
        pc = word(35) & ~1u;
        r0 = word(36);
    } else {
        r0 = word(35);
        pc = word(36);
    }
    SetReg(UC_ARM_REG_R0, r0);
    WriteCpsr(cpsr);
    // Bit 0 of the engine pc marks Thumb state, as RunSlice resumes from it.
    SetReg(UC_ARM_REG_PC, pc | (thumb ? 1 : 0));
}

uint32_t Arm7Board::FetchWord(uint32_t address, bool thumb) {
    uint8_t b[4] = {0, 0, 0, 0};
    // A Thumb fetch reads a halfword and leaves the upper two bytes zero, so data matching
    // compares a 16-bit opcode.
    DebugRead(address, b, thumb ? 2 : 4);
    return tslink::GetLe32(b);
}

// One EmbeddedICE unit against an instruction fetch. The control signals: nRW 0 (read), MAS
// (word in ARM state, halfword in Thumb), nOPC 0 (opcode fetch), nTRANS 1 outside user mode,
// EXTERN 0, CHAIN 0, RANGE from the other unit.
bool Arm7Board::WatchpointHit(uint32_t pc, bool thumb) {
    uint32_t data = FetchWord(pc, thumb);
    bool privileged = (ReadCpsr() & kModeMask) != kModeUsr;
    auto compare = [&](unsigned base, bool range) {
        // Each unit is six words: address, data and control, each a value and a mask whose set
        // bits mean "don't care".
        uint32_t av = ice_[base], am = ice_[base + 1], dv = ice_[base + 2], dm = ice_[base + 3];
        uint32_t cv = ice_[base + 4], cm = ice_[base + 5];
        // MAS is 0x2 for halfword and 0x4 for word, nTRANS 0x10, RANGE 0x80; all other signals are
        // zero.
        uint32_t signals = (thumb ? 0x2u : 0x4u) | (privileged ? 0x10u : 0) | (range ? 0x80u : 0);
        bool addr = ((pc ^ av) & ~am) == 0;
        bool dat = ((data ^ dv) & ~dm) == 0;
        bool ctl = ((signals ^ cv) & ~cm & 0xFF) == 0;
        return addr && dat && ctl;
    };
    // Unit 1 at words 16 to 21 is judged first because its match drives unit 0's RANGE; a unit
    // stops the core only with bit 0x100 of its control value set.
    bool match1 = compare(16, false);
    bool hit1 = match1 && (ice_[20] & 0x100);
    bool hit0 = compare(8, match1) && (ice_[12] & 0x100);
    return hit0 || hit1;
}

void Arm7Board::RestoreFlash() {
    if (flashTouched_.empty()) return;
    // Addresses are absolute; only those below kFlashSize are restored.
    for (uint32_t a : flashTouched_)
        if (a < kFlashSize) uc_mem_write(uc_->engine, a, &flash_[a], 1);
    flashTouched_.clear();
}

void Arm7Board::AfterInstruction() {
    ++instructions_;
    RestoreFlash();
    // After a command the controller stays busy for kFlashBusyInstructions instructions, then bit
    // 0 of the status clears.
    if (busyLeft_ && --busyLeft_ == 0) fstat_ &= ~1u;
}

void Arm7Board::Elapse(uint32_t ms) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // A halted core ignores elapsed time; kInstructionsPerMs turns milliseconds into an
    // instruction budget.
    if (running_) RunSlice(uint64_t(ms) * kInstructionsPerMs);
}

void Arm7Board::RunSlice(uint64_t budget) {
    uc_engine* uc = uc_->engine;
    // One instruction per engine start puts the watchpoint check and the flash restore between
    // instructions.
    for (uint64_t i = 0; i < budget && running_; ++i) {
        bool thumb = Thumb();
        uint32_t pc = Reg(UC_ARM_REG_PC) & ~1u;
        // The fetch at the resume address matches only on a chip that matches there.
        bool matches = !resumed_ || resumeMatch_;
        // Cleared before the check so only the first fetch after a resume is exempt.
        resumed_ = false;
        if (matches && WatchpointHit(pc, thumb)) {
            running_ = false;
            return;
        }
        uc_err err = uc_emu_start(uc, pc | (thumb ? 1 : 0), ~uint64_t(0), 0, 1);
        if (err != UC_ERR_OK) {
            // An engine error halts the core at the failing instruction with the error text in
            // fault_; the next resume clears it.
            fault_ = uc_strerror(err);
            SetReg(UC_ARM_REG_PC, pc | (thumb ? 1 : 0));
            running_ = false;
            return;
        }
        AfterInstruction();
    }
}

uint32_t Arm7Board::ControllerRead(uint32_t offset) {
    switch (offset) {
    case kFADDR: return fcmdAddr_;
    case kFDATA: return fdata_;
    case kFSTAT: return fstat_;
    default: return 0;
    }
}

void Arm7Board::ControllerWrite(uint32_t offset, uint32_t value) {
    // FADDR and FDATA latch values, FSTAT only accepts 2 to clear its error bit, FCMD runs a
    // command, and other offsets are ignored.
    switch (offset) {
    case kFADDR: fcmdAddr_ = value; return;
    case kFDATA: fdata_ = value; return;
    case kFSTAT:
        if (value == 2) fstat_ &= ~2u;
        return;
    case kFCMD: break;
    default: return;
    }
    uint32_t from = 0, to = 0;
    bool inside = fcmdAddr_ < kFlashBase + kFlashSize;
    // Command 1 erases the sector holding FADDR: with 0x1000-byte sectors, address 0x1234 erases
    // 0x1000 to 0x1FFF.
    if (value == 1 && inside) {
        from = fcmdAddr_ & ~(kFlashSector - 1);
        to = from + kFlashSector;
        std::fill(flash_.begin() + from, flash_.begin() + to, 0xFF);
    } else if (value == 2 && inside && (fcmdAddr_ & 3) == 0) {
        from = fcmdAddr_;
        to = from + 4;
        // Programming ANDs in the little-endian data word, so it can only clear bits: a byte
        // already 0x00 stays 0x00.
        for (uint32_t i = 0; i < 4; ++i) flash_[from + i] &= uint8_t(fdata_ >> (8 * i));
    } else if (value == 3) {
        to = kFlashSize;
        std::fill(flash_.begin(), flash_.end(), 0xFF);
    } else {
        // Unknown commands and bad addresses set error bit 1 yet still make the controller busy
        // below.
        fstat_ |= 2;
    }
    // Changed flash is copied into the engine and its translated code dropped, so the core fetches
    // the new bytes.
    if (to > from) {
        uc_mem_write(uc_->engine, from, &flash_[from], to - from);
        FlushCode(from, to - from);
    }
    fstat_ |= 1;
    busyLeft_ = kFlashBusyInstructions;
}

bool Arm7Board::DebugRead(uint32_t address, uint8_t* out, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        // The unsigned difference tests a range in one comparison, since an address below the base
        // wraps to a large value. Flash reads come from flash_, and only the controller's first 16
        // bytes are readable, one byte at a time out of the words.
        if (a - kFlashBase < kFlashSize) {
            out[i] = flash_[a - kFlashBase];
        } else if (a - kRamBase < kRamSize) {
            uc_mem_read(uc_->engine, a, &out[i], 1);
        } else if (a - kFlashCtrl < 0x10) {
            out[i] = uint8_t(ControllerRead((a - kFlashCtrl) & ~3u) >> (8 * (a & 3)));
        } else {
            out[i] = 0;
        }
    }
    return true;
}

void Arm7Board::FlushCode(uint32_t address, uint64_t length) {
    if (length) uc_ctl_remove_cache(uc_->engine, uint64_t(address), uint64_t(address) + length);
}

void Arm7Board::DebugWrite(uint32_t address, const uint8_t* data, uint32_t length) {
    bool ram = false;
    // Only RAM bytes and whole aligned controller words are written; a debug write reaches flash
    // only through controller commands.
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        if (a - kRamBase < kRamSize) {
            uc_mem_write(uc_->engine, a, &data[i], 1);
            ram = true;
        }
    }
    // Code the core ran before executes as the bytes written now.
    if (ram) FlushCode(address, length);
    // The controller takes whole words.
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t a = address + i;
        if (a - kFlashCtrl < 0x10 && (a & 3) == 0) ControllerWrite(a - kFlashCtrl, tslink::GetLe32(data + i));
    }
}

bool Arm7Board::LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Flash bytes go into flash_ as the loop meets them; any byte outside flash and RAM ends the
    // load with false, leaving earlier flash bytes in place.
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t a = address + uint32_t(i);
        if (a - kFlashBase < kFlashSize)
            flash_[a] = bytes[i];
        else if (a - kRamBase >= kRamSize)
            return false;
    }
    DebugWrite(address, bytes.data(), uint32_t(bytes.size()));
    // The flash part is then copied into the engine, and the whole range's translated code is
    // dropped.
    uint32_t end = std::min<uint64_t>(uint64_t(address) + bytes.size(), kFlashSize);
    if (address < end) {
        uc_mem_write(uc_->engine, address, &flash_[address], end - address);
    }
    FlushCode(address, bytes.size());
    return true;
}

std::vector<uint8_t> Arm7Board::Peek(uint32_t address, uint32_t length) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    std::vector<uint8_t> out(length);
    DebugRead(address, out.data(), length);
    return out;
}

std::optional<std::vector<uint8_t>> Arm7Board::HandleCommand(const uint8_t* req, size_t length) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // The core runs on while the request travels.
    if (running_) RunSlice(perExchange_);
    return Serve(req, length);
}

std::optional<std::vector<uint8_t>> Arm7Board::Serve(const uint8_t* req, size_t length) {
    if (length == 0) return std::nullopt;
    // Sampled before the command runs, so command 39 answers 1 when it resumed a halted core and 0
    // when the core already ran.
    uint8_t status = running_ ? 0 : 1;
    switch (req[0]) {
    case 33:  // write an EmbeddedICE register: value, register | 0x20
        // Bit 5 of the last byte must be set; its low five bits select the EmbeddedICE word.
        if (length != 6 || !(req[5] & 0x20)) return std::nullopt;
        ice_[req[5] & 0x1F] = tslink::GetLe32(req + 1);
        return Reply({kAck});
    case 35:  // reset the target; every mode leaves the core halted at the reset vector
        if (length != 2) return std::nullopt;
        ResetCore();
        return Reply({kAck, 0, 0, 0, 0});
    case 36:
        if (length != 1) return std::nullopt;
        return ReadCoreStateReply();
    case 37:
        // The code byte and the 51 words WriteCoreState reads.
        if (length != 205) return std::nullopt;
        WriteCoreState(req + 1);
        return Reply({kAck});
    case 38:
        if (length != 1) return std::nullopt;
        return Reply({kAck, HaltStatus()});
    case 39:
        if (length != 1) return std::nullopt;
        // Resuming a running core changes nothing; resumed_ exempts the first fetch from
        // watchpoints unless resumeMatch_ is set.
        if (!running_) {
            running_ = true;
            resumed_ = true;
            fault_.clear();
        }
        return Reply({kAck, status});
    case 40:
        if (length != 1) return std::nullopt;
        // With ignoreHalt_ set, the halt request leaves the core running.
        if (!ignoreHalt_) running_ = false;
        return Reply({kAck, HaltStatus()});
    case 41:
        if (length != 1) return std::nullopt;
        return Reply({kAck});
    case 45: {
        if (length != 6) return std::nullopt;
        // The request holds a word-count byte and a little-endian address; the reply is the raw
        // bytes with no acknowledgement, so 4 words give 16 bytes.
        uint32_t words = req[1];
        std::vector<uint8_t> out(4 * words);
        DebugRead(tslink::GetLe32(req + 2), out.data(), uint32_t(out.size()));
        return out;
    }
    case 46: {
        // The count byte is read only once the length shows it exists; 2 words need 8 + 8 = 16
        // bytes.
        uint32_t words = length >= 8 ? req[1] : 0;
        if (length < 8 || length != 8 + 4 * words) return std::nullopt;
        DebugWrite(tslink::GetLe32(req + 2), req + 8, 4 * words);
        return Reply({kAck});
    }
    default:
        return std::nullopt;
    }
}

}  // namespace sim
