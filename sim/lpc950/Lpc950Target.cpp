/*
 * Serves the probe's debug commands against a simulated MCS-51 chip, all under one lock.
 * HandleCommand checks each request's length, then hands memory reads to Read, writes and the
 * context write to Write, and runs halt, step, go, status, end of run and reset itself, answering
 * with the status byte. Go only marks the core as running: each status poll then runs one slice of
 * instructions through Poll, and a slice that stops at a breakpoint or a fault calls Stop. The
 * context read adds reportOffset_ to the PC, and endRunPending_ records a stop whose end of run
 * (46) has not yet come. Test set-up and inspection members take the same lock.
 */
#include "sim/lpc950/Lpc950Target.h"

#include <algorithm>
#include <array>

#include "link/common/LittleEndian.h"

namespace sim {

namespace {

// Command codes as the first byte of a request; their lengths and replies are listed with the
// class.
enum : uint8_t {
    kCmdIdcode = 16,
    kCmdReadDirect = 32,
    kCmdReadExternal = 34,
    kCmdReadProgram = 35,
    kCmdWriteDirect = 36,
    kCmdWriteIndirect = 37,
    kCmdWriteExternal = 38,
    kCmdWriteProgram = 39,
    kCmdReadContext = 40,
    kCmdWriteContext = 41,
    kCmdHalt = 42,
    kCmdStep = 43,
    kCmdGo = 44,
    kCmdStatus = 45,
    kCmdEndRun = 46,
    kCmdReset = 47,
};

// Breakpoint record forms in the context write.
constexpr uint8_t kArmed[3] = {0, 0x10, 0x80};
// A breakpoint record matches kArmed on its last three bytes (the first two are the address) and
// must equal kUnused on all five.
constexpr uint8_t kUnused[5] = {0, 0, 0, 0, 1};

}  // namespace

// The memories and SFRs as the core and the probe reach them.
class Lpc950Target::Chip : public mcs51::Bus {
public:
    std::vector<uint8_t> flash = std::vector<uint8_t>(kFlashSize, 0xFF);
    std::vector<uint8_t> xdata = std::vector<uint8_t>(kXdataSize, 0);
    std::array<uint8_t, 256> iram{};
    std::array<uint8_t, 128> sfr{};

    // Code reads past the 16 KB flash answer 0xFF, as erased flash does.
    uint8_t ReadCode(uint16_t address) override { return address < kFlashSize ? flash[address] : 0xFF; }
    uint8_t ReadXdata(uint16_t address) override { return address < kXdataSize ? xdata[address] : 0xFF; }
    void WriteXdata(uint16_t address, uint8_t value) override {
        if (address < kXdataSize) xdata[address] = value;
    }
    uint8_t ReadIram(uint8_t address) override { return iram[address]; }
    void WriteIram(uint8_t address, uint8_t value) override { iram[address] = value; }
    // The 128 SFRs map 0x80-0xFF to indexes 0-0x7F, so SFR 0x90 is sfr[0x10].
    uint8_t ReadSfr(uint8_t address) override { return sfr[address & 0x7F]; }
    void WriteSfr(uint8_t address, uint8_t value) override { sfr[address & 0x7F] = value; }
};

// chip_ is declared before core_, so the Chip exists before the core binds to it as its bus.
Lpc950Target::Lpc950Target() : chip_(std::make_unique<Chip>()), core_(*chip_) { Reset(); }

// Memories, link bits, halt and resume-match settings and recorded faults survive a reset; only
// the core, the SFRs, breakpoints and run state start again.
void Lpc950Target::Reset() {
    core_.Reset();
    chip_->sfr.fill(0);
    // Port latches P0 to P3 read 0xFF after reset; every other SFR is zero.
    for (uint8_t port : {0x80, 0x90, 0xA0, 0xB0}) chip_->sfr[port & 0x7F] = 0xFF;
    breakpoints_.Clear();
    armed_.clear();
    running_ = false;
    endRunPending_ = false;
    reportOffset_ = 0;
}

uint8_t Lpc950Target::Status() const { return uint8_t((running_ ? 0 : kStatusHalted) | (linkBits_ & kStatusLinkMask)); }

Lpc950Target::~Lpc950Target() = default;

std::optional<std::vector<uint8_t>> Lpc950Target::HandleCommand(const uint8_t* request, size_t length) {
    std::lock_guard<std::mutex> g(mutex_);
    // A request with no command byte gets no reply at all, like a malformed one.
    if (request == nullptr || length == 0) {
        faults_.Record("empty request");
        return std::nullopt;
    }
    uint8_t code = request[0];
    // The first switch only checks lengths and routes memory commands; control commands fall
    // through to the second switch once their single byte is confirmed.
    switch (code) {
    case kCmdIdcode: {
        if (length != 1) return faults_.Malformed(code, length);
        std::vector<uint8_t> reply;
        tslink::AppendLe32(reply, kIdcode);
        return reply;
    }
    case kCmdReadDirect:
    case kCmdReadExternal:
    case kCmdReadProgram:
        return Read(code, request, length);
    case kCmdWriteDirect:
    case kCmdWriteIndirect:
    case kCmdWriteExternal:
    case kCmdWriteProgram:
    case kCmdWriteContext:
        return Write(code, request, length);
    case kCmdReadContext:
        if (length != 1) return faults_.Malformed(code, length);
        if (endRunPending_) faults_.Record("context read after a stop before the end of the run");
        return Context();
    case kCmdHalt:
    case kCmdStep:
    case kCmdGo:
    case kCmdStatus:
    case kCmdEndRun:
    case kCmdReset:
        if (length != 1) return faults_.Malformed(code, length);
        break;
    default:
        faults_.Record("unknown command " + std::to_string(code));
        return std::nullopt;
    }
    switch (code) {
    case kCmdHalt:
        // With halts ignored the core keeps running and the status keeps showing it running.
        if (running_ && !ignoreHalt_) Stop(0);
        break;
    case kCmdStep:
        // Step, go and end of run are ignored while the core runs and still answer the status
        // byte.
        if (!running_) {
            reportOffset_ = 0;
            core_.Step();
            endRunPending_ = true;
        }
        break;
    case kCmdGo:
        if (!running_) {
            reportOffset_ = 0;
            running_ = true;
            resuming_ = true;
            endRunPending_ = false;
        }
        break;
    case kCmdStatus:
        // Each status poll while running advances the core one slice, so the driver's polling is
        // what makes the program run.
        if (running_) Poll();
        break;
    case kCmdEndRun:
        if (running_) faults_.Record("end of run while the core runs");
        endRunPending_ = false;
        break;
    default:  // reset
        Reset();
        break;
    }
    return std::vector<uint8_t>{Status()};
}

// Direct reads carry a one-byte address (length 3); XDATA and code reads carry two (length 4). The
// count is the last byte, so at most 255 bytes.
std::optional<std::vector<uint8_t>> Lpc950Target::Read(uint8_t code, const uint8_t* request, size_t length) {
    size_t expected = code == kCmdReadDirect ? 3 : 4;
    if (length != expected) return faults_.Malformed(code, length);
    if (running_) faults_.Record("memory read (command " + std::to_string(code) + ") while the core runs");
    size_t count = request[expected - 1];
    std::vector<uint8_t> reply(count);
    if (code == kCmdReadDirect) {
        // The address wraps at 8 bits: address 0xFE with count 4 reads 0xFE, 0xFF, 0x00, 0x01.
        for (size_t i = 0; i < count; ++i) reply[i] = core_.ReadDirect(uint8_t(request[1] + i));
        return reply;
    }
    uint32_t address = tslink::GetLe16(request + 1);
    for (size_t i = 0; i < count; ++i) {
        // Addresses past 0xFFFF read 0xFF: from 0xFFFE with count 4, the last two bytes are 0xFF.
        uint32_t a = address + uint32_t(i);
        reply[i] = a > 0xFFFF ? 0xFF : code == kCmdReadExternal ? chip_->ReadXdata(uint16_t(a)) : chip_->ReadCode(uint16_t(a));
    }
    return reply;
}

// The length check runs before the running check, so a malformed write gets no reply even while
// the core runs.
std::optional<std::vector<uint8_t>> Lpc950Target::Write(uint8_t code, const uint8_t* request, size_t length) {
    size_t header = code == kCmdWriteDirect || code == kCmdWriteIndirect ? 3 : 4;
    // The length < header test comes first so that request[header - 1] is read only when it is
    // there.
    if (code == kCmdWriteContext ? length != kContextWriteLength
                                 : length < header || length != header + request[header - 1])
        return faults_.Malformed(code, length);
    if (running_) {
        faults_.Record("write (command " + std::to_string(code) + ") while the core runs");
        return std::vector<uint8_t>{Refused()};
    }
    // A failure set by RefuseWriteAt is used up here and the write changes nothing.
    if (faults_.TakeFailure(code)) return std::vector<uint8_t>{Refused()};
    const uint8_t* data = request + header;
    size_t count = length - header;
    bool done = true;
    switch (code) {
    case kCmdWriteDirect:
        for (size_t i = 0; i < count; ++i) core_.WriteDirect(uint8_t(request[1] + i), data[i]);
        break;
    case kCmdWriteIndirect:
        // Indirect writes go straight to internal RAM, so 0x80-0xFF reach the upper RAM, not the
        // SFRs that direct writes reach.
        for (size_t i = 0; i < count; ++i) chip_->iram[uint8_t(request[1] + i)] = data[i];
        break;
    case kCmdWriteExternal:
        for (size_t i = 0; i < count; ++i) {
            // Bytes past 0xFFFF are dropped; those below 0x200 land in XDATA and the rest are
            // ignored by the chip.
            uint32_t a = tslink::GetLe16(request + 1) + uint32_t(i);
            if (a <= 0xFFFF) chip_->WriteXdata(uint16_t(a), data[i]);
        }
        break;
    case kCmdWriteProgram:
        done = Program(tslink::GetLe16(request + 1), data, count);
        break;
    default:
        done = WriteContext(request);
        break;
    }
    return std::vector<uint8_t>{done ? Status() : Refused()};
}

bool Lpc950Target::Program(uint16_t address, const uint8_t* data, size_t count) {
    size_t end = size_t(address) + count;
    // The piece must lie inside one 64-byte page: 0x003E with 4 bytes ends at 0x0042, so its first
    // page (0) and last (0x41 / 64 = 1) differ and it is refused; 0x0040 with 64 bytes stays in
    // page 1.
    if (count == 0 || end > kFlashSize || address / kPageSize != (end - 1) / kPageSize) return false;
    // The page is erased and written again whole: the piece replaces its bytes, the rest stay.
    std::copy(data, data + count, chip_->flash.begin() + address);
    return true;
}

std::vector<uint8_t> Lpc950Target::Context() {
    mcs51::Registers r = core_.GetRegisters();
    // reportOffset_ is 1 after a go stopped by itself, so a breakpoint hit at 0x0100 reports
    // 0x0101.
    uint16_t pc = uint16_t(r.pc + reportOffset_);
    std::vector<uint8_t> out{Status(), 0, r.acc};
    for (unsigned n = 0; n < 8; ++n) out.push_back(core_.R(n));
    out.insert(out.end(), {uint8_t(pc >> 8), uint8_t(pc), r.sp, r.psw, r.b, core_.ReadDirect(kSfrA2),
                           uint8_t(r.dptr >> 8), uint8_t(r.dptr)});
    return out;
}

bool Lpc950Target::WriteContext(const uint8_t* request) {
    // The 18 context bytes come first, then four 5-byte records: 18 + 20 = 38, the required
    // length.
    const uint8_t* records = request + 18;
    std::vector<uint16_t> armed;
    for (size_t k = 0; k < kBreakpoints; ++k) {
        const uint8_t* rec = records + 5 * k;
        // Every record is checked before any register changes, so a malformed one refuses the
        // whole write and leaves the context and breakpoints as they were.
        if (std::equal(rec + 2, rec + 5, kArmed)) {
            armed.push_back(tslink::GetLe16(rec));
        } else if (!std::equal(rec, rec + 5, kUnused)) {
            faults_.Record("malformed breakpoint record " + std::to_string(k));
            return false;
        }
    }
    mcs51::Registers r;
    r.acc = request[1];
    r.pc = uint16_t(request[10] << 8 | request[11]);
    r.sp = request[12];
    r.psw = request[13];
    r.b = request[14];
    r.dptr = uint16_t(request[16] << 8 | request[17]);
    core_.SetRegisters(r);  // PSW first: R0-R7 go to the bank it selects
    for (unsigned n = 0; n < 8; ++n) core_.SetR(n, request[2 + n]);
    core_.WriteDirect(kSfrA2, request[15]);
    // A written context reports its PC as written, whatever the previous stop reported.
    reportOffset_ = 0;
    breakpoints_.Clear();
    for (uint16_t at : armed) breakpoints_.Add(at);
    armed_ = std::move(armed);
    return true;
}

// A stop leaves endRunPending_ set until command 46; a context read before then is recorded as a
// fault.
void Lpc950Target::Stop(uint16_t reportOffset) {
    running_ = false;
    endRunPending_ = true;
    reportOffset_ = reportOffset;
}

void Lpc950Target::Poll() {
    const bool resume = resuming_;
    resuming_ = false;
    // resuming_ is true only on the first poll after a go; with resume match off, a breakpoint at
    // the starting PC is passed over once, so the go does not stop before executing anything.
    mcs51::RunResult r =
        core_.RunSlice(&breakpoints_, resume && !resumeMatch_ ? mcs51::AtStart::Ignore : mcs51::AtStart::Stop);
    // A slice that ran out its instruction count leaves the core running; any other reason stops
    // it and reports PC + 1.
    if (r.reason != mcs51::StopReason::Count) Stop(1);
}

bool Lpc950Target::LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    // The sum is widened to 64 bits so an address near 0xFFFFFFFF cannot wrap past the flash-size
    // check.
    if (uint64_t(address) + bytes.size() > kFlashSize) return false;
    std::copy(bytes.begin(), bytes.end(), chip_->flash.begin() + address);
    return true;
}

// --- set-up, faults and inspection

void Lpc950Target::SetInstructionsPerPoll(uint32_t n) {
    std::lock_guard<std::mutex> g(mutex_);
    core_.SetInstructionsPerPoll(n);
}
void Lpc950Target::SetIgnoreHaltRequests(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    ignoreHalt_ = on;
}
void Lpc950Target::SetResumeMatch(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    resumeMatch_ = on;
}
void Lpc950Target::SetLinkBits(uint8_t bits) {
    std::lock_guard<std::mutex> g(mutex_);
    linkBits_ = bits & kStatusLinkMask;
}
void Lpc950Target::RefuseWriteAt(uint8_t code, size_t nth) {
    std::lock_guard<std::mutex> g(mutex_);
    faults_.FailAt(code, nth);
}

bool Lpc950Target::Halted() const {
    std::lock_guard<std::mutex> g(mutex_);
    return !running_;
}
uint16_t Lpc950Target::Pc() const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.Pc();
}
mcs51::Registers Lpc950Target::Registers() const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.GetRegisters();
}
uint8_t Lpc950Target::PeekR(unsigned n) const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.R(n);
}
uint8_t Lpc950Target::PeekCode(uint16_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->ReadCode(address);
}
uint8_t Lpc950Target::PeekXdata(uint16_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->ReadXdata(address);
}
uint8_t Lpc950Target::PeekIram(uint8_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->iram[address];
}
uint8_t Lpc950Target::PeekDirect(uint8_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.ReadDirect(address);
}
std::vector<uint16_t> Lpc950Target::ArmedBreakpoints() const {
    std::lock_guard<std::mutex> g(mutex_);
    return armed_;
}
std::string Lpc950Target::ExecutionFault() const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.ExecutionFault();
}
std::vector<std::string> Lpc950Target::Faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_.Recorded();
}

}  // namespace sim
