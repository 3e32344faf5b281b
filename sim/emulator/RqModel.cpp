/*
 * Simulates an RQ emulator through two entry points: Exchange decodes 64-byte command packets and
 * Primitive decodes short JTAG primitives. Commands act on an MCS-51 core whose halts behave like
 * a monitor's. Stop saves the POD layout's registers into saved_ and overwrites them with pattern
 * bytes, Resume writes them back, and the snapshot commands read and write that saved copy. JTAG
 * shifts, idles, polls, selects and slice streams become events in a bounded list. The model
 * counts as configured when the newest events match the step sequence built for the form its
 * idcode selects; irregular requests are reported through Fault.
 */
#include "sim/emulator/RqModel.h"

#include <algorithm>
#include <map>

#include "link/common/LittleEndian.h"
#include "sim/emulator/EmulatorWire.h"

namespace sim {

namespace {

// The event window. A form sequence longer than this could never match, since CheckConfigured
// needs at least as many events as steps.
constexpr size_t kEventsKept = 256;

// The registers the monitor of a group saves, in the order command 79 sends them.
enum Reg : uint8_t { kAcc, kPsw, kAuxr1, kDph, kDpl, kPcl, kPch, kR0, kR1, kR2, kR3, kR4, kR5, kTcon, kT2con, kB, kIe, kSp, kPod0, kPod1 };

// A POD's list fixes both the snapshot byte order and the registers Stop and Resume touch; a
// Trainer snapshot, for example, is 7 bytes.
const std::map<RqPod, std::vector<Reg>>& Layouts() {
    static const std::map<RqPod, std::vector<Reg>> layouts = {
        {RqPod::Standard, {kAcc, kPsw, kAuxr1, kDph, kDpl, kPcl, kPch, kR0, kTcon, kT2con, kB, kIe}},
        {RqPod::Hooks, {kAcc, kPsw, kDph, kDpl, kPcl, kPch, kR0, kB, kIe}},
        {RqPod::BType, {kAcc, kPsw, kDph, kDpl, kPcl, kPch, kR0, kB, kIe}},
        {RqPod::BondOut, {kAcc, kPsw, kDph, kDpl, kPcl, kPch, kR0, kAuxr1}},
        {RqPod::LpcSmall, {kAcc, kPsw, kPch, kPcl, kSp, kDph, kDpl, kR0, kR1, kR2, kR3, kPod0, kPod1}},
        {RqPod::LpcFlash, {kAcc, kPsw, kTcon, kPch, kPcl, kSp, kDph, kDpl, kR0, kR1, kR2, kR3, kR4, kR5, kPod0, kPod1}},
        {RqPod::Trainer, {kAcc, kPsw, kDph, kDpl, kPcl, kPch, kR0}},
    };
    return layouts;
}

const std::vector<Reg>& LayoutOf(RqPod pod) {
    static const std::vector<Reg> none;
    auto it = Layouts().find(pod);
    // PODs without a layout, such as RqPod::None, get an empty list: no register is saved and
    // snapshots are empty.
    return it == Layouts().end() ? none : it->second;
}

// The SFR of a saved register (0 for those that are not SFRs).
uint8_t SfrOf(Reg r) {
    switch (r) {
    case kAcc: return 0xE0;
    case kPsw: return 0xD0;
    case kAuxr1: return 0xA2;
    case kDph: return 0x83;
    case kDpl: return 0x82;
    case kTcon: return 0x88;
    case kT2con: return 0xC8;
    case kB: return 0xF0;
    case kIe: return 0xA8;
    case kSp: return 0x81;
    // The PC halves, the POD bytes and R0 to R5 have no SFR; every caller handles them before
    // asking.
    default: return 0;
    }
}

// The monitor restores only these bits of TCON and T2CON (the timers' run bits).
uint8_t RestoredBits(Reg r) { return r == kTcon ? 0x50 : r == kT2con ? 0x04 : 0xFF; }

// Both LPC PODs report a stop at a breakpoint one byte late; only the LPC-small POD reports a stop
// by a break request late too.
bool LateBreaks(RqPod pod) { return pod == RqPod::LpcSmall || pod == RqPod::LpcFlash; }
bool LateForcedStops(RqPod pod) { return pod == RqPod::LpcSmall; }

using K = RqJtagEvent::Kind;

std::vector<uint8_t> Fill(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

}  // namespace

// The whole sequence of each form, ending with the step that completes the configuration.
void RqModel::BuildFormSteps() {
    // Form A's identity word is the first four bytes of the emulator block: for family 2 these are
    // the serial and date bytes, otherwise all zeros.
    std::array<uint8_t, 16> block = EmulatorBlock();
    const std::vector<uint8_t> identityWord(block.begin(), block.begin() + 4);
    const std::vector<uint8_t>& image = fpgaImage_;
    std::vector<ExpectedStep>& s = formSteps_;
    s.clear();
    auto ir = [&](uint32_t v) { s.push_back({K::Ir, v, std::nullopt}); };
    auto dr = [&](uint32_t bits, std::optional<std::vector<uint8_t>> data = std::nullopt) {
        s.push_back({K::Dr, bits, std::move(data)});
    };
    auto idle = [&](uint32_t n) { s.push_back({K::Idle, n, std::nullopt}); };
    auto poll = [&](int n = 1) {
        for (int i = 0; i < n; ++i) s.push_back({K::Poll, 0, std::nullopt});
    };
    switch (Form()) {
    case RqForm::A: {
        const size_t rowsBytes = 1938 * 80;
        // Form A's image is 1938 rows of 80 bytes each (a 638-bit row rounds up to 80), 155040
        // bytes in all; a shorter image is taken whole.
        std::vector<uint8_t> rows(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(rowsBytes, image.size())));
        ir(0x16), dr(32), ir(0x1C), dr(160), ir(0x55), idle(20), ir(0x03), idle(1), ir(0x21), idle(1);
        // The Rows step is index 10 of this sequence, and CheckConfigured relies on that to find
        // the delivered rows.
        s.push_back({K::Rows, 1938, rows});
        ir(0x1A), dr(32, identityWord), ir(0x1A), idle(10), ir(0x17), dr(32), ir(0x45), dr(32), idle(20);
        ir(0x44), idle(1), dr(32), ir(0xB2), idle(1), dr(8), ir(0x2F), idle(50), ir(0xB2), idle(1), dr(8);
        ir(0xFF), ir(0x1E), idle(200), ir(0xFF), idle(1), ir(0x17), idle(1), dr(32), ir(0x16), dr(32);
        break;
    }
    case RqForm::B:
        ir(0x1C), dr(234, Fill(30, 0xFF)), ir(0x23), poll(), ir(0x15), poll(20), ir(0x03), poll();
        ir(0x1A), dr(32, Fill(4, 0)), poll(), ir(0x21), poll(), ir(0x02);
        s.push_back({K::Slices, static_cast<uint32_t>(image.size()), image});
        poll(), ir(0x17), dr(32), ir(0x1E), poll(2), ir(0xFF), poll(), ir(0x1C), dr(234, Fill(30, 0xFF));
        break;
    case RqForm::C:
        // Form C selects path 2 for the image, path 4 for 73 zero bytes, then path 3. With an
        // empty image, the image step's value is 0, which is how ExpectAnyFpgaImage tells it from
        // the 73-byte step.
        s.push_back({K::Select, 2, std::nullopt});
        s.push_back({K::Slices, static_cast<uint32_t>(image.size()), image});
        s.push_back({K::Select, 4, std::nullopt});
        s.push_back({K::Slices, 73, Fill(73, 0)});
        s.push_back({K::Select, 3, std::nullopt});
        break;
    case RqForm::D:
        for (const auto& packet : LogicConfigurePackets()) {
            // A 36-byte packet is shifted as 288 bits and any other as 224, each followed by a
            // 13-bit shift of two zero bytes.
            ir(0x05), dr(static_cast<uint32_t>(packet.size() == 36 ? 288 : 224), packet);
            ir(0x0C), dr(13, Fill(2, 0));
        }
        ir(0x05);
        s.push_back({K::Slices, static_cast<uint32_t>(image.size()), image});
        ir(0x0C), dr(13, Fill(2, 0)), ir(0xFF), ir(0xFF), ir(0xFF), ir(0xFF), dr(1, Fill(1, 0));
        break;
    case RqForm::None:
        break;
    }
}

namespace {
template <typename Step>
bool Matches(const Step& step, const RqJtagEvent& e) {
    // An any-image step matches on kind alone; otherwise the value must agree, and the data too
    // when the step names any.
    if (step.anyImage) return step.kind == e.kind;
    return step.kind == e.kind && step.value == e.value && (!step.data || *step.data == e.data);
}
}  // namespace

// Fixing one image clears the candidates, so CheckConfigured compares the events with this image's
// exact steps.
void RqModel::ExpectFpgaImage(std::vector<uint8_t> image) {
    fpgaImage_ = std::move(image);
    candidates_.clear();
    BuildFormSteps();
}

void RqModel::ExpectAnyFpgaImage(std::vector<std::vector<uint8_t>> images) {
    fpgaImage_.clear();
    candidates_ = std::move(images);
    BuildFormSteps();
    // Built with no image, the image steps carry value 0 (slices) or 1938 rows with empty data.
    // Marking them anyImage lets any delivered image match the sequence; CheckConfigured then
    // compares that image with the candidates.
    for (ExpectedStep& step : formSteps_)
        if (step.kind == K::Slices && step.value == 0) step.anyImage = true;
    for (ExpectedStep& step : formSteps_)
        if (step.kind == K::Rows) step.anyImage = true;
}

namespace {
struct KnownPod {
    RqPod pod;
    uint8_t code;
};
const std::map<int, KnownPod>& KnownPods() {
    // Rows 3 and 4 share the Standard POD and code 22; rows 57 to 59 carry codes but no POD
    // layout.
    static const std::map<int, KnownPod> rows = {
        {1, {RqPod::BondOut, 20}},   {2, {RqPod::Hooks, 21}},     {3, {RqPod::Standard, 22}},
        {4, {RqPod::Standard, 22}},  {5, {RqPod::BType, 25}},     {6, {RqPod::Hooks, 26}},
        {7, {RqPod::Hooks, 30}},     {8, {RqPod::Hooks, 31}},     {9, {RqPod::LpcSmall, 27}},
        {10, {RqPod::LpcFlash, 28}}, {56, {RqPod::Trainer, 40}},  {57, {RqPod::None, 41}},
        {58, {RqPod::None, 42}},     {59, {RqPod::None, 43}},
    };
    return rows;
}
}  // namespace

// Rows not in the table give RqPod::None here and code 0 below.
RqPod RqPodOfRow(int row) {
    auto it = KnownPods().find(row);
    return it == KnownPods().end() ? RqPod::None : it->second.pod;
}

uint8_t RqPodCodeOfRow(int row) {
    auto it = KnownPods().find(row);
    return it == KnownPods().end() ? 0 : it->second.code;
}

uint32_t RqIdcodeOfModel(uint8_t modelCode) {
    // Model codes 0 to 2 map to Y6, 3 to 7 to Y3, 8 to the low-voltage idcode, and any other code,
    // such as 16, to the Cypress one.
    if (modelCode <= 2) return kRqIdcodeY6;
    if (modelCode <= 7) return kRqIdcodeY3;
    if (modelCode == 8) return kRqIdcodeLowVoltage;
    return kRqIdcodeCypress;
}

// The Y6 and Y3 idcodes share form D. An unknown idcode gives RqForm::None, whose step list is
// empty, so nothing ever configures.
RqForm RqFormOfIdcode(uint32_t idcode) {
    switch (idcode) {
    case kRqIdcodeCypress: return RqForm::A;
    case kRqIdcodeLowVoltage: return RqForm::B;
    case kRqIdcodeSecond: return RqForm::C;
    case kRqIdcodeY6:
    case kRqIdcodeY3: return RqForm::D;
    default: return RqForm::None;
    }
}

struct RqModel::Bus : mcs51::Memory {};

struct RqModel::Saved {
    std::array<uint8_t, 20> regs{};  // by Reg; the PC's halves unused
    uint16_t pc = 0;
};

RqModel::RqModel(const RqSetup& setup)
    : setup_(setup),
      hk_(256, 0xFF),
      bus_(new Bus),
      saved_(new Saved),
      map_(0x10000, 0) {
    // MakeCurrent resets the identity to this same all-0xFF fill before naming it.
    hk_.identity.fill(0xFF);
    core_ = std::make_unique<mcs51::Core>(*bus_);
    core_->SetInstructionsPerPoll(setup_.instructionsPerPoll);
    // The two POD bytes of the LPC snapshots.
    saved_->regs[kPod0] = 0x5C;
    saved_->regs[kPod1] = 0xC5;
    // The model starts halted, with the CPU's initial registers saved as a first snapshot and
    // pattern bytes in their places.
    Stop(false);
}

RqModel::~RqModel() = default;

void RqModel::MakeCurrent(const std::string& fpgaKey, const std::string& monitorKey, uint8_t podCode,
                          uint8_t version) {
    configured_ = true;
    hk_.identity.fill(0xFF);
    hk_.NameIdentity(fpgaKey);
    hk_.WriteMonitorRecord(podCode, version, monitorKey);
    // Copies monitorImage_ as it stands, so MonitorMatches holds afterwards only if that image was
    // set before this call.
    std::copy(monitorImage_.begin(), monitorImage_.end(), hk_.program.begin() + EmulatorHousekeeping::kProgramBase);
    hk_.monitorExtent = static_cast<uint32_t>(monitorImage_.size());
}

void RqModel::SetCode(uint16_t address, const std::vector<uint8_t>& bytes) {
    // Bytes past 0xFFFF are dropped, not wrapped.
    for (size_t i = 0; i < bytes.size() && address + i < 0x10000; ++i) bus_->code[address + i] = bytes[i];
}

// A nonzero idcode in the setup overrides the one derived from the model code.
uint32_t RqModel::Idcode() const { return setup_.idcode ? setup_.idcode : RqIdcodeOfModel(setup_.modelCode); }

std::array<uint8_t, 16> RqModel::EmulatorBlock() const {
    std::array<uint8_t, 16> block{};
    block[8] = 'R';
    block[9] = 'Q';
    if (setup_.familyDigit == 2) {
        block[0] = static_cast<uint8_t>(setup_.serial);
        block[1] = static_cast<uint8_t>(setup_.serial >> 8);
        // Family 2 packs the month and the year minus 2006 into one byte: June 2009 gives 0x36.
        block[2] = static_cast<uint8_t>((setup_.month & 0x0F) | ((setup_.year - 2006) & 0x0F) << 4);
        return block;
    }
    // Six bits of model, three of year minus 2005, four of month and fifteen of serial, stored
    // little-endian at offset 4. Model 5, March 2008, serial 100 gives 0x01598064.
    uint32_t word = (setup_.modelCode & 0x3Fu) << 22 | ((setup_.year - 2005) & 7u) << 19 | (setup_.month & 0xFu) << 15 |
                    (setup_.serial & 0x7FFFu);
    tslink::PutLe32(block.data() + 4, word);
    return block;
}

std::array<uint8_t, 16> RqModel::PodBlock() const {
    std::array<uint8_t, 16> block;
    block.fill(0xFF);
    // Without a POD block every byte reads 0xFF; otherwise the block is zeros with the POD word
    // packed as in EmulatorBlock.
    if (!setup_.podBlock) return block;
    block.fill(0);
    uint32_t word = (setup_.podCode & 0x3Fu) << 22 | ((setup_.podYear - 2005) & 7u) << 19 |
                    (setup_.podMonth & 0xFu) << 15 | (setup_.podSerial & 0x7FFFu);
    tslink::PutLe32(block.data() + 4, word);
    return block;
}

std::vector<uint8_t> RqModel::MonitorProgram() const {
    return std::vector<uint8_t>(hk_.program.begin() + EmulatorHousekeeping::kProgramBase, hk_.program.begin() + EmulatorHousekeeping::kProgramBase + hk_.monitorExtent);
}

// An empty expected monitor never matches.
bool RqModel::MonitorMatches() const { return !monitorImage_.empty() && MonitorProgram() == monitorImage_; }

uint16_t RqModel::StatusWord1() const { return running_ ? 0x0001 : 0x0008; }

uint8_t RqModel::Iram(uint8_t address) const { return bus_->iram[address]; }
uint8_t RqModel::Xdata(uint16_t address) const { return bus_->xdata[address]; }
uint8_t RqModel::Code(uint16_t address) const { return bus_->code[address]; }

mcs51::Registers RqModel::TrueRegisters() const {
    mcs51::Registers r = core_->GetRegisters();
    if (running_) return r;
    // Where the CPU stopped (a late report's extra byte taken off), or where the driver's snapshot
    // resumes it.
    r.pc = static_cast<uint16_t>(saved_->pc - reportedLate_);
    for (Reg reg : LayoutOf(setup_.pod)) {
        uint8_t v = saved_->regs[reg];
        switch (reg) {
        case kAcc: r.acc = v; break;
        case kPsw: r.psw = v; break;
        case kB: r.b = v; break;
        case kSp: r.sp = v; break;
        case kDpl: r.dptr = static_cast<uint16_t>((r.dptr & 0xFF00) | v); break;
        case kDph: r.dptr = static_cast<uint16_t>((r.dptr & 0x00FF) | v << 8); break;
        default: break;
        }
    }
    return r;
}

uint8_t RqModel::TrueIram(uint8_t address) const {
    if (!running_) {
        // While halted, IRAM 0 to 5 hold Stop's pattern bytes, so the saved values of the layout's
        // R registers are answered instead.
        for (Reg reg : LayoutOf(setup_.pod))
            if (reg >= kR0 && reg <= kR5 && address == reg - kR0) return saved_->regs[reg];
    }
    return bus_->iram[address];
}

// ---------------------------------------------------------------- the emulated CPU

void RqModel::Stop(bool late) {
    running_ = false;
    // The pattern advances for every layout entry, skipped ones included, so the nth entry gets
    // 0xA0 + n: in the Standard layout ACC gets 0xA1 and PSW 0xA2.
    uint8_t pattern = 0xA0;
    for (Reg reg : LayoutOf(setup_.pod)) {
        ++pattern;
        if (reg == kPcl || reg == kPch || reg == kPod0 || reg == kPod1) continue;
        if (reg >= kR0 && reg <= kR5) {
            uint8_t at = static_cast<uint8_t>(reg - kR0);
            saved_->regs[reg] = bus_->iram[at];
            bus_->iram[at] = pattern;
            continue;
        }
        uint8_t sfr = SfrOf(reg);
        saved_->regs[reg] = core_->ReadDirect(sfr);
        // The monitor stops the timers but leaves the other bits of TCON and T2CON alone.
        if (RestoredBits(reg) == 0xFF) core_->WriteDirect(sfr, pattern);
    }
    reportedLate_ = late ? 1 : 0;
    // The saved PC is what the snapshot reports: one past the stop for a late POD.
    saved_->pc = static_cast<uint16_t>(core_->Pc() + reportedLate_);
}

void RqModel::Resume() {
    for (Reg reg : LayoutOf(setup_.pod)) {
        if (reg == kPcl || reg == kPch || reg == kPod0 || reg == kPod1) continue;
        uint8_t v = saved_->regs[reg];
        if (reg >= kR0 && reg <= kR5) {
            bus_->iram[reg - kR0] = v;
            continue;
        }
        uint8_t sfr = SfrOf(reg);
        uint8_t keep = static_cast<uint8_t>(~RestoredBits(reg));
        // Bits outside RestoredBits keep the CPU's current value. With TCON now 0x05 and 0x50
        // saved, the result is (0x05 & 0xAF) | 0x50 = 0x55.
        core_->WriteDirect(sfr, static_cast<uint8_t>((core_->ReadDirect(sfr) & keep) | (v & ~keep)));
    }
    core_->SetPc(saved_->pc);
}

void RqModel::RunSlice() {
    if (!running_) return;
    // A setup that never stops runs without breakpoint checks and never halts here.
    if (setup_.neverStops) {
        core_->Run(core_->InstructionsPerPoll());
        return;
    }
    // A breakpoint at the address the go resumes from matches before that instruction only on a
    // chip that matches there; later slices start where the previous one ended.
    const mcs51::AtStart atStart = resuming_ && !setup_.resumeMatch ? mcs51::AtStart::Ignore : mcs51::AtStart::Stop;
    mcs51::RunResult r = core_->RunSlice(&breakpoints_, atStart);
    // Only the first slice after a go counts as resuming.
    resuming_ = false;
    if (r.reason == mcs51::StopReason::Breakpoint) {
        Stop(LateBreaks(setup_.pod));
    } else if (r.reason == mcs51::StopReason::Fault) {
        Fault("execution fault: " + core_->ExecutionFault());
        // A fault halts the CPU with an on-time report.
        Stop(false);
    }
}

std::vector<uint8_t> RqModel::SnapshotBytes() const {
    std::vector<uint8_t> out;
    for (Reg reg : LayoutOf(setup_.pod)) {
        // The PC bytes come from saved_->pc, not from regs.
        if (reg == kPcl)
            out.push_back(static_cast<uint8_t>(saved_->pc));
        else if (reg == kPch)
            out.push_back(static_cast<uint8_t>(saved_->pc >> 8));
        else
            out.push_back(saved_->regs[reg]);
    }
    return out;
}

void RqModel::TakeSnapshot(const uint8_t* bytes) {
    // A written snapshot is a resume point, so no late offset is subtracted afterwards. bytes must
    // hold at least one entry per layout register.
    reportedLate_ = 0;
    const auto& layout = LayoutOf(setup_.pod);
    for (size_t i = 0; i < layout.size(); ++i) {
        Reg reg = layout[i];
        uint8_t v = bytes[i];
        if (reg == kPcl) {
            saved_->pc = static_cast<uint16_t>((saved_->pc & 0xFF00) | v);
        } else if (reg == kPch) {
            saved_->pc = static_cast<uint16_t>((saved_->pc & 0x00FF) | v << 8);
        } else {
            // Only the Standard POD checks: TCON may carry only 0x50 and T2CON only 0x04. For
            // other registers RestoredBits is 0xFF, so nothing is flagged.
            if (setup_.pod == RqPod::Standard && (v & ~RestoredBits(reg)))
                Fault(std::string(reg == kTcon ? "TCON" : "T2CON") + " written with bits the monitor does not take");
            saved_->regs[reg] = v;
        }
    }
}

// ---------------------------------------------------------------- FPGA

uint8_t RqModel::IrLength() const {
    RqForm form = Form();
    // Forms A and B use an 8-bit instruction register; the others use 5 bits.
    return form == RqForm::A || form == RqForm::B ? 8 : 5;
}

void RqModel::JtagEvent(RqJtagEvent event) {
    // Consecutive configuration rows make one event.
    if (event.kind == K::Rows && !events_.empty() && events_.back().kind == K::Rows) {
        // The values add up, so 1938 single-row shifts make one event of value 1938, which matches
        // the Rows step.
        events_.back().value += event.value;
        events_.back().data.insert(events_.back().data.end(), event.data.begin(), event.data.end());
    } else {
        events_.push_back(std::move(event));
        // The oldest event is dropped once more than kEventsKept are held.
        if (events_.size() > kEventsKept) events_.erase(events_.begin());
    }
    CheckConfigured();
}

void RqModel::CheckConfigured() {
    RqForm form = Form();
    const std::vector<ExpectedStep>& steps = formSteps_;
    // The newest event is checked first, so most calls return here; after that, the whole window
    // ending at it must match step for step.
    if (steps.empty() || events_.size() < steps.size() || !Matches(steps.back(), events_.back())) return;
    size_t base = events_.size() - steps.size();
    for (size_t i = 0; i < steps.size(); ++i)
        if (!Matches(steps[i], events_[base + i])) return;
    // With nothing expected, or a setup that never configures, a matching sequence changes
    // nothing.
    if ((fpgaImage_.empty() && candidates_.empty()) || setup_.neverConfigures) return;
    if (!candidates_.empty()) {
        // The image's step holds one of the candidates (the Cypress form its first rows).
        const std::vector<uint8_t>* image = nullptr;
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].anyImage) image = &events_[base + i].data;
        bool known = false;
        for (const std::vector<uint8_t>& c : candidates_) {
            // Form A compares only a candidate's first 155040 bytes, the part its rows carry.
            const size_t n = form == RqForm::A ? std::min<size_t>(c.size(), 1938 * 80) : c.size();
            if (image && image->size() == n && std::equal(image->begin(), image->end(), c.begin())) known = true;
        }
        // An image that is not a candidate leaves the model unconfigured.
        if (!known) return;
        configured_ = true;
        ++fpgaLoads_;
        lastFpgaImage_ = *image;
        return;
    }
    configured_ = true;
    ++fpgaLoads_;
    // Index 10 is form A's Rows step; the other forms record the fixed image.
    lastFpgaImage_ = form == RqForm::A ? events_[base + 10].data : fpgaImage_;
}

void RqModel::ShiftIR(uint8_t length, uint8_t instruction) {
    // A wrong length is reported, but the shift still takes effect.
    if (length != IrLength())
        Fault("instruction shift of " + std::to_string(length) + " bits into an IR of " + std::to_string(IrLength()));
    ir_ = instruction;
    JtagEvent({K::Ir, instruction, {}});
}

void RqModel::ShiftDR(uint32_t bits, const uint8_t* data, bool capture, uint8_t* reply) {
    size_t n = (bits + 7) / 8;
    RqForm form = Form();
    // The reply starts as an echo of up to 64 shifted-in bytes, which is what a plain data shift
    // answers.
    std::copy(data, data + std::min<size_t>(n, 64), reply);
    // Form A's configuration rows arrive as 638-bit capture shifts under instruction 0x21. Each
    // one clears configured_ until the sequence completes again.
    if (form == RqForm::A && ir_ == 0x21 && capture && bits == 638) {
        configured_ = false;
        JtagEvent({K::Rows, 1, std::vector<uint8_t>(data, data + n)});
        return;
    }
    bool idcodeInstruction = form == RqForm::A || form == RqForm::B ? ir_ == 0x16 : ir_ == 9;
    if (bits == 32 && ((form == RqForm::C && secondPath_) || (form != RqForm::C && idcodeInstruction))) {
        uint32_t id = Idcode();
        // The idcode goes out most significant byte first.
        for (int i = 0; i < 4; ++i) reply[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    } else if (bits == 32 && form == RqForm::C && ir_ == 9) {
        std::fill(reply, reply + 4, 0xFF);
    }
    JtagEvent({capture ? K::DrCapture : K::Dr, bits, std::vector<uint8_t>(data, data + n)});
}

void RqModel::Slice(const uint8_t* r) {
    // Slice layout: mode at byte 1, bit count at bytes 2 and 3 little-endian, byte count at byte
    // 4, data from byte 8; at most 56 bytes fit a 64-byte packet.
    uint8_t mode = r[1];
    uint32_t bits = tslink::GetLe16(r + 2);
    size_t n = (bits + 7) / 8;
    if (mode > 2 || n == 0 || n > 56 || r[4] != n) {
        Fault("slice mode " + std::to_string(mode) + " of " + std::to_string(bits) + " bits, count " +
              std::to_string(r[4]));
        return;
    }
    // Mode 0 opens a stream, mode 1 continues it, and mode 2 ends it and emits one Slices event.
    // For example, 100 bits need 13 bytes, so r[4] must be 13.
    if (mode == 0) {
        // An FPGA loses its configuration as soon as a new image starts coming in.
        configured_ = false;
        stream_.clear();
        streamOpen_ = true;
    } else if (!streamOpen_) {
        Fault("slice without a first slice");
        return;
    }
    // A stream that grows too long is abandoned, so later continuations fault until a new first
    // slice arrives.
    if (stream_.size() + n > 2000000) {
        Fault("slice stream too long");
        streamOpen_ = false;
        return;
    }
    stream_.insert(stream_.end(), r + 8, r + 8 + n);
    if (mode == 2) {
        streamOpen_ = false;
        JtagEvent({K::Slices, static_cast<uint32_t>(stream_.size()), stream_});
    }
}

uint16_t RqModel::StatusWord2() {
    uint16_t cw1 = control_[1];
    // The timing fields come from control word 1: bits 5 to 6, bit 7, bits 8 to 12 and bit 13.
    RqTiming t{static_cast<uint8_t>((cw1 >> 5) & 3), static_cast<uint8_t>((cw1 >> 7) & 1),
               static_cast<uint8_t>((cw1 >> 8) & 0x1F), static_cast<uint8_t>((cw1 >> 13) & 1)};
    uint8_t type = setup_.clockType;
    // An unstable clock alternates between 3 and 4, starting with 3 on the first read.
    if (setup_.unstableClock) type = (clockReads_ & 1) ? 4 : 3;
    ++clockReads_;
    bool good = setup_.goodTimings.count(t) != 0;
    // The clock type takes the low three bits; a good timing adds 0x0580 and any other 0x0018.
    return static_cast<uint16_t>((type & 7) | (good ? 0x0580 : 0x0018));
}

// ---------------------------------------------------------------- commands

void RqModel::SetMap(uint16_t address, uint32_t count, uint8_t value) {
    // The loop stops at the end of the 64 KiB map. Value 4 sets a breakpoint, and any other value
    // clears one.
    for (uint32_t i = 0; i < count && address + i < map_.size(); ++i) {
        uint16_t a = static_cast<uint16_t>(address + i);
        map_[a] = value;
        if (value == 4)
            breakpoints_.Add(a);
        else
            breakpoints_.Remove(a);
    }
}

std::vector<uint8_t> RqModel::Exchange(const std::vector<uint8_t>& request) {
    std::vector<uint8_t> reply(kEmulatorPacket, 0);
    // When hk_ reports that it handled the request, its reply is returned as it stands.
    if (hk_.Handle(request, reply, faults_)) return reply;
    const uint8_t* r = request.data();
    uint8_t* out = reply.data();
    const uint32_t count = r[1];
    const uint16_t address = tslink::GetLe16(r + 2);
    // A block needs 1 to limit bytes ending within the space. 64 bytes at 0xFFC0 reach exactly
    // 0x10000 and pass; at 0xFFC1 they fault.
    auto fits = [&](uint32_t limit, uint32_t space) {
        if (count >= 1 && count <= limit && address + count <= space) return true;
        Fault("block command " + std::to_string(r[0]) + " of " + std::to_string(count) + " bytes at " +
              std::to_string(address));
        return false;
    };
    switch (r[0]) {
    case 1:
        out[0] = 'V';
        out[1] = '1';
        out[3] = static_cast<uint8_t>('0' + setup_.familyDigit);
        // A version set through the USB monitor takes precedence over housekeeping parameter 5.
        out[4] = usbMonitorVersion_.value_or(hk_.parameters[5]);
        break;
    case 4: {
        auto block = EmulatorBlock();
        std::copy(block.begin(), block.end(), out);
        break;
    }
    case 5: {
        auto block = PodBlock();
        std::copy(block.begin(), block.end(), out);
        break;
    }
    case 9: {
        for (size_t i = 0; i < 4; ++i) control_[i] = tslink::GetLe16(r + 1 + 2 * i);
        // Bit 0x0010 of control word 1 requests a break. It is cleared so later status replies do
        // not show it, and the LPC-small POD reports that stop late.
        if (running_ && (control_[1] & 0x0010) && !setup_.neverStops) {
            control_[1] &= static_cast<uint16_t>(~0x0010u);
            Stop(LateForcedStops(setup_.pod));
        }
        break;
    }
    case 10:
        // The CPU advances only when polled: each status request runs one slice first.
        RunSlice();
        tslink::PutLe16(out, StatusWord1());
        tslink::PutLe16(out + 2, StatusWord2());
        for (size_t i = 0; i < 4; ++i) tslink::PutLe16(out + 4 + 2 * i, control_[i]);
        break;
    case 16:
        JtagEvent({K::Poll, 0, {}});
        break;
    case 32:
        // Answers 1 only when configured and the setup answers with state; otherwise the answer is
        // 0.
        out[0] = configured_ && setup_.configuredAnswer == RqConfiguredAnswer::State ? 1 : 0;
        break;
    case 33:
        ir_ = 0xFF;
        // A reset returns the IR to 0xFF and closes form C's second path.
        secondPath_ = false;
        out[0] = kEmulatorAck;
        break;
    case 34:
        ShiftIR(r[1], r[2]);
        out[0] = kEmulatorAck;
        break;
    case 35: {
        uint32_t bits = tslink::GetLe16(r + 1);
        // 384 bits are 48 bytes, which, starting at offset 16, fill the packet to 64.
        if (bits == 0 || bits > 384) {
            Fault("data shift of " + std::to_string(bits) + " bits");
            break;
        }
        ShiftDR(bits, r + 16, false, out);
        break;
    }
    case 36:
        Slice(r);
        out[0] = kEmulatorAck;
        break;
    case 39:
        out[0] = setup_.podTypeReply;
        break;
    case 65:
        if (fits(56, 0x10000)) std::copy(r + 8, r + 8 + count, bus_->code.begin() + address);
        break;
    case 66:
        if (fits(56, 0x10000)) std::copy(r + 8, r + 8 + count, bus_->xdata.begin() + address);
        break;
    case 68:
        if (fits(56, 0x100)) std::copy(r + 8, r + 8 + count, bus_->iram.begin() + address);
        break;
    case 69:
        // Only SFR addresses from 0x80 up are written; a lower address passes the size check and
        // is silently ignored.
        if (fits(56, 0x100) && address >= 0x80)
            for (uint32_t i = 0; i < count; ++i) core_->WriteDirect(static_cast<uint8_t>(address + i), r[8 + i]);
        break;
    case 70:
        if (fits(56, 0x10000)) {
            // Mixed bytes are reported, but the map takes the first byte throughout.
            for (uint32_t i = 0; i < count; ++i)
                if (r[8 + i] != r[8]) Fault("breakpoint map fill of unequal bytes");
            SetMap(address, count, r[8]);
        }
        break;
    case 71:
        if (fits(64, 0x10000)) std::copy(bus_->code.begin() + address, bus_->code.begin() + address + count, out);
        break;
    case 72:
        if (fits(64, 0x10000)) std::copy(bus_->xdata.begin() + address, bus_->xdata.begin() + address + count, out);
        break;
    case 74:
        if (fits(64, 0x100)) std::copy(bus_->iram.begin() + address, bus_->iram.begin() + address + count, out);
        break;
    case 75:
        if (fits(64, 0x100) && address >= 0x80)
            for (uint32_t i = 0; i < count; ++i) out[i] = core_->ReadDirect(static_cast<uint8_t>(address + i));
        break;
    case 76: {
        uint32_t n = tslink::GetLe16(r + 4);
        // The count is a 16-bit value at offset 4 and must agree with byte 1 in its low eight
        // bits: a count of 300 needs r[1] = 44.
        if (n == 0 || n > 4096 || address + n > 0x10000 || r[1] != static_cast<uint8_t>(n)) {
            Fault("breakpoint map range of " + std::to_string(n) + " at " + std::to_string(address));
            break;
        }
        SetMap(address, n, r[6]);
        break;
    }
    case 77:
        if (running_) {
            Fault("step while the CPU runs");
            break;
        }
        // A step restores the snapshot, executes one instruction and halts again with an on-time
        // report.
        Resume();
        core_->Step();
        Stop(false);
        break;
    case 78:
        if (running_) {
            Fault("go while the CPU runs");
            break;
        }
        Resume();
        // resuming_ marks the first slice after the go, for the start-address breakpoint rule in
        // RunSlice.
        resuming_ = true;
        running_ = true;
        break;
    case 79: {
        auto bytes = SnapshotBytes();
        std::copy(bytes.begin(), bytes.end(), out);
        break;
    }
    case 80:
        if (running_) {
            Fault("snapshot written while the CPU runs");
            break;
        }
        // The snapshot bytes follow the command byte in layout order, the same order command 79
        // returns.
        TakeSnapshot(r + 1);
        break;
    case 81:
        oscillator_ = {r[1], r[2]};
        break;
    case 83:
        ++reloads_;
        break;
    case 84:
        chipConfig_[r[1]] = r[2];
        break;
    case 127:
        if (r[1] == 10) {
            uint16_t value = tslink::GetLe16(r + 2);
            // Select value 6 opens form C's second path, on which a 32-bit data shift reads the
            // idcode.
            if (value == 6) secondPath_ = true;
            JtagEvent({K::Select, value, {}});
        }
        out[0] = kEmulatorAck;
        break;
    default:
        Fault("unknown command " + std::to_string(r[0]));
        break;
    }
    return reply;
}

std::vector<uint8_t> RqModel::Primitive(const std::vector<uint8_t>& request) {
    std::vector<uint8_t> reply(kEmulatorPacket, 0);
    // A primitive is an opcode byte, a 16-bit little-endian word at offset 1, and any data from
    // offset 3.
    if (request.size() < 3) {
        Fault("primitive of " + std::to_string(request.size()) + " bytes");
        return reply;
    }
    const uint8_t* r = request.data();
    uint32_t word = tslink::GetLe16(r + 1);
    size_t n = (word + 7) / 8;
    switch (r[0]) {
    case 0x20:
        // An instruction shift is exactly three bytes: opcode, length and instruction.
        if (request.size() != 3) break;
        ShiftIR(r[1], r[2]);
        reply[0] = kEmulatorAck;
        return reply;
    case 0x23:
        if (request.size() != 3) break;
        // The word is the idle count, recorded as a single Idle event.
        JtagEvent({K::Idle, word, {}});
        reply[0] = kEmulatorAck;
        return reply;
    case 0x21:
    case 0x24:
        // A data shift of 638 bits needs 80 data bytes, 83 bytes in all; opcode 0x24 is the
        // capturing form.
        if (word == 0 || request.size() != 3 + n) break;
        ShiftDR(word, r + 3, r[0] == 0x24, reply.data());
        return reply;
    default:
        break;
    }
    // Any wrong length or unknown opcode ends here with a zeroed reply.
    Fault("malformed primitive " + std::to_string(r[0]) + " of " + std::to_string(request.size()) + " bytes");
    return reply;
}

}  // namespace sim
