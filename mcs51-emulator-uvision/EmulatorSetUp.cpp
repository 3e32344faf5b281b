/*
 * Identifies and sets up the emulator. IdentifyEmulator repeats IdentifyPass until the link stays
 * up or the host declines the project options. Each pass opens the link, halts a running CPU,
 * reads the emulator and POD blocks, matches the model row, checks the POD, programs the clock
 * chip and loads the FPGA image. Steps are gated on Up(), which Fail brings down by latching the
 * link error. The clock set-up either replays a stored calibration or sweeps timings through
 * ApplyTiming and ChooseTiming, saving the result in both clock records.
 */
#include "mcs51-emulator-uvision/EmulatorSetUp.h"

#include <algorithm>
#include <cstring>

#include "link/emulator/EmulatorLogic.h"
#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "mcs51/Latched.h"

namespace rq {

namespace {
constexpr uint8_t kAck = tslink::kEmulatorAck;
// The Cypress emulator's FPGA takes its image in rows of 80 bytes shifted as 638 bits.
constexpr uint32_t kCypressRows = 1938;
constexpr uint32_t kCypressRowBytes = 80;
constexpr uint32_t kCypressRowBits = 638;
// 1938 rows of 80 bytes make 155,040 bytes. A row's 80 bytes hold 640 bits, of which 638 are
// shifted.
constexpr uint32_t kCypressImageBytes = kCypressRows * kCypressRowBytes;
// ConfigureLowVoltage saves this many leading staging bytes before its preamble shifts overwrite
// them and puts them back before sending the image pieces.
constexpr size_t kKeptStagingBytes = 50;
// A parameter cell whose high nibble is 0 makes ReadFpgaIdcode answer the second-logic IDCODE
// without any JTAG exchange. The pause follows each selection of the second FPGA.
constexpr uint16_t kSecondFpgaCell = 5;
constexpr uint32_t kSecondFpgaPauseMs = 500;
// Accepted IDCODEs of the pipe-path emulators' FPGAs.
constexpr uint32_t kPipeIdcodes[] = {kIdcodeLowVoltage, tslink::kLogicIdcodePackets1, tslink::kLogicIdcodePackets2,
                                     tslink::kLogicIdcodeSecond};
// Step 11's control-word masks.
constexpr uint16_t kFinalControl3Mask = 0x1F67;
// The mask 0x1F67 keeps bits 0–2, 5–6 and 8–12 of control word 3. Control word 2 gets bits 12 and
// 13 set and bit 7 cleared, and bit 12 is dropped again in a second write.
constexpr uint16_t kFinalControl2Set = 0x3000;
constexpr uint16_t kFinalControl2Clear = 0x0080;
constexpr uint16_t kFinalControl2Release = 0x1000;

// The cast drops the bits above bit 15 that the int arithmetic produces.
void SetBit(uint16_t& word, int bit, bool on) {
    if (on)
        word = static_cast<uint16_t>(word | 1u << bit);
    else
        word = static_cast<uint16_t>(word & ~(1u << bit));
}

bool ModeIs3Or4(uint8_t mode) { return mode == 3 || mode == 4; }
bool KnownType(uint8_t t) { return t == 3 || t == 4 || t == 6; }

// The low three bits of status word 2, folded: 1 and 2 count as 3, 5 and 7 as 6, and the rest stay
// as they are. For example, 0x0A gives 2, which becomes 3.
uint8_t ClockTypeOf(uint16_t status2) {
    uint8_t t = status2 & 7;
    if (t == 1 || t == 2) return 3;
    if (t == 5 || t == 7) return 6;
    return t;
}

// Bits 3–6 must be clear and bits 7, 8 and 10 all set. 0x580 passes, and 0x588 fails on bit 3.
bool GoodSample(uint16_t status2) {
    return (status2 & 0x18) == 0 && (status2 & 0x60) == 0 && (status2 & 0x580) == 0x580;
}
}  // namespace

// Lower bounds are exclusive. Exactly 10,000,000 Hz gives band 2 with 5, and 10,000,001 Hz gives
// band 1 with 2.
std::pair<uint8_t, uint8_t> OscillatorBand(int32_t hz) {
    if (hz > 50000000) return {1, 1};
    if (hz > 10000000) return {1, 2};
    if (hz > 1000000) return {2, 5};
    if (hz > 100000) return {3, 10};
    if (hz > 10000) return {4, 30};
    return {5, 40};
}

// Walks the (x, y) rows in the order x1y0, x1y1, x2y0, x2y1 and measures each run of consecutive
// passing i values as it closes. A later run replaces the choice only when it is strictly longer,
// so ties keep the earlier one. A run of two or more chooses one past its start: passes at i =
// 4..9 (length 6) choose i = 5. Returns false when nothing passed.
bool ChooseTiming(const bool (&good)[2][2][32], TimingChoice& choice) {
    static const uint8_t kOrder[4][2] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
    int best = 0;
    for (const auto& row : kOrder) {
        const bool* g = good[row[0] - 1][row[1]];
        int start = -1;
        auto close = [&](int end) {
            if (start < 0) return;
            int length = end - start + 1;
            if (length > best) {
                best = length;
                choice = {row[0], row[1], static_cast<uint8_t>(length > 1 ? start + 1 : start)};
            }
            start = -1;
        };
        for (int i = 0; i < 32; ++i) {
            if (!g[i]) {
                close(i - 1);
                continue;
            }
            if (i == 31) close(30);
            if (start < 0) start = i;
        }
        close(31);
    }
    return best > 0;
}

EmulatorSetUp::EmulatorSetUp(const SetUpContext& context) : ctx_(context) {}

// A row outside 1..kPodRows gives a static value-initialised TPodType instead of indexing the
// table.
const TPodType& EmulatorSetUp::Pod() const {
    static const TPodType kEmpty{};
    int32_t row = PodRow();
    return row >= 1 && row <= kPodRows ? ctx_.pods[static_cast<size_t>(row)] : kEmpty;
}

// The link's project is rebuilt from the current settings, working clock record and CPU each time
// this runs.
void EmulatorSetUp::SyncProject() { ctx_.uusb.SetProject(ProjectOf(ctx_.settings, ctx_.clock, ctx_.cpu)); }

void EmulatorSetUp::Show(uint16_t steps, uint16_t message) {
    ctx_.progress.ShowProgress(steps, ctx_.messages.MessageText(message));
}

void EmulatorSetUp::Fail(uint8_t kind) {
    // The first failure names the kind: what follows a lost link only repeats it.
    if (!Up()) return;
    ctx_.uusb.Link().SetEmulatorLinkError();
    ctx_.uusb.SetEmulatorErrorKind(kind);
}

// IdentifyPod treats such a block as having no serial and falls back to the POD type read.
bool EmulatorSetUp::PodBlockAbsent(const std::array<uint8_t, 16>& block) {
    return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0x00; }) ||
           std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; });
}

// ---------------------------------------------------------------- identification

bool EmulatorSetUp::IdentifyEmulator(IdentificationHost& host) {
    // A failed pass hides the window and offers the project options with the error kind and POD
    // text. Confirming starts a fresh pass, and declining leaves the loop with the link down.
    for (;;) {
        host.ShowProgressWindow();
        IdentifyPass();
        if (Up()) {
            host.HideProgressWindow();
            break;
        }
        host.HideProgressWindow();
        EmulatorFailure failure{ctx_.uusb.EmulatorErrorKind(), id_.podText};
        if (!host.ConfirmProjectOptions(failure)) break;
    }
    UUSB& u = ctx_.uusb;
    // This runs after the loop whichever way it ended, so these control-word writes happen even
    // after a failed identification. Bit 12 of control word 2 is high for exactly one write.
    u.ControlWord(3) = static_cast<uint16_t>(u.ControlWord(3) & kFinalControl3Mask);
    u.ControlWord(2) = static_cast<uint16_t>((u.ControlWord(2) | kFinalControl2Set) & ~kFinalControl2Clear);
    u.WriteControlWords();
    u.ControlWord(2) = static_cast<uint16_t>(u.ControlWord(2) & ~kFinalControl2Release);
    u.WriteControlWords();
    return Up();
}

void EmulatorSetUp::IdentifyPass() {
    UUSB& u = ctx_.uusb;
    // 1
    u.Link().ClearEmulatorLinkError();
    u.SetEmulatorErrorKind(kKindStarted);
    id_ = TIdentification{};
    SyncProject();
    Show(300, kMsgTestUsb);
    // 2
    u.SetCypressPathActive(false);
    u.OpenEmulatorLink();
    // A wrong answer latches the link error: the link error decides, on either path.
    (void)u.ReadIdentity();
    if (u.EmulatorLinkError()) {
        u.Link().ClearEmulatorLinkError();
        u.SetCypressPathActive(true);
        ctx_.usbu2.OpenCypressEmulator(Pod());
        (void)u.ReadIdentity();
        if (u.EmulatorLinkError()) u.SetCypressPathActive(false);
    }
    // The family digit picks the branch in each later step: 0 for the pipe path and 2 for the
    // USBU2 path. Any other value leaves the identification fields at their defaults.
    id_.familyDigit = u.FamilyDigit();
    ctx_.progress.CloseProgress();
    // 3
    Show(10, kMsgInitialEmulator);
    u.RunFlagCommand(5, 0);
    u.RunFlagCommand(0, 0);
    u.RunFlagCommand(1, 0);
    u.RunFlagCommand(2, static_cast<uint8_t>(u.RunFlagByte() | kRunFlagBit));
    // A run that ended with a lost link may have left the emulated CPU running: it is stopped
    // before the set-up rewrites its registers.
    u.ReadStatusWords();
    if (Up() && (u.StatusWord1() & kStatusRunning)) {
        u.ReadControlWords();
        u.ForceBreak();
    }
    ctx_.progress.CloseProgress();
    // 4
    if (Up()) {
        Show(20, kMsgCheckEmulator);
        IdentifyEmulatorBlock();
        ctx_.progress.CloseProgress();
    }
    // 5
    if (Up()) {
        IdentifyPod();
        ctx_.progress.CloseProgress();
    }
    // 6
    Show(10, kMsgInitialEmulator);
    if (Up()) {
        // The last model row whose code matches wins, stored less one: a match at row 3 stores 2.
        // With no match the index is 0.
        int32_t index = 0;
        for (int row = 1; row <= kEmulatorModelRows; ++row)
            if (ctx_.emulators[static_cast<size_t>(row)].ModelCode == id_.modelCode) index = row - 1;
        ctx_.settings.EmulatorIndex = index;
    }
    // 7
    const TPodType& pod = Pod();
    // This runs whether or not the link is up, for emulator indexes 0 to 8 only.
    if (ctx_.settings.EmulatorIndex >= 0 && ctx_.settings.EmulatorIndex <= 8)
        u.EnsureMonitorImage(pod.MonitorKey, pod.PodCode, pod.MonitorVersion);
    ctx_.progress.StepProgress();
    // 8
    if (Up() && pod.PodCode != id_.podCode) Fail(kKindPodMismatch);
    ctx_.progress.StepProgress();
    // 9
    if (Up()) {
        // Order: the bare template (3), then the PLL image of the active setting after the clock
        // record is refreshed (1), then clock-source row 14 with its control-word bits (2).
        ProgramClockChip(3);
        ProgramClockChip(1);
        ProgramClockChip(2);
        ctx_.progress.StepProgress();
        // EnsureFpgaImage itself ends with the clock set-up, a break-map send and the run flag, so
        // the break map goes out once more here.
        EnsureFpgaImage();
        ctx_.progress.StepProgress();
        ctx_.progress.StepProgress();
        u.SendBreakMap();
    }
    // 10
    ctx_.progress.StepProgress();
    ctx_.progress.CloseProgress();
}

void EmulatorSetUp::IdentifyEmulatorBlock() {
    UUSB& u = ctx_.uusb;
    if (id_.familyDigit == 0) {
        u.ReadEmulatorBlock();
        const uint8_t* block = u.EmulatorInfoBlock().data();
        tslink::EmulatorSerial serial = tslink::DecodeEmulatorSerial(tslink::GetLe32(block + 4));
        uint32_t model = serial.modelCode;
        // The serial number is the low 15 bits of the 16-bit word at offset 4, the same bytes the
        // serial decode takes its other fields from.
        const uint32_t number = tslink::GetLe16(block + 4) & 0x7FFFu;
        // Models 5–7 numbered above 2999, and every model 8, are low-voltage. Models 6 and 7 carry
        // their POD built in.
        if ((model == 5 || model == 6 || model == 7) && number > 2999) id_.lowVoltage = true;
        if (model == 6 || model == 7) id_.builtInPod = true;
        if (model == 8) id_.lowVoltage = true;
        // Model 6 or 7 units from June 2009 numbered 20000–20099 get lUnderscore and are named and
        // matched as model 5. The built-in and low-voltage flags already set for them stay.
        if ((model == 6 || model == 7) && serial.year == 2009 && serial.month == 6 && number >= 20000 &&
            number <= 20099) {
            id_.lUnderscore = true;
            model = 5;
        }
        id_.modelCode = static_cast<uint8_t>(model);
        id_.emulatorText =
            EmulatorModelName(id_.modelCode) + "-" + tslink::FormatEmulatorSerial(serial.year, serial.month, number);
    } else if (id_.familyDigit == 2) {
        u.ReadEmulatorBlock();
        const uint8_t* block = u.EmulatorInfoBlock().data();
        // These four bytes are kept because ConfigureCypress shifts them into the FPGA after the
        // image.
        std::copy(block, block + 4, id_.identityWord.begin());
        uint32_t word = tslink::GetLe32(block);
        // The year is the high nibble of byte 2 plus 2006 (a nibble of 3 gives 2009). The month is
        // the low nibble of byte 2, and the number is bytes 0 and 1 little-endian.
        uint32_t year = ((word >> 20) & 0x0F) + 2006;
        uint32_t month = block[2] & 0x0F;
        uint32_t number = block[0] + 256u * block[1];
        id_.modelCode = 16;
        id_.emulatorText = EmulatorModelName(id_.modelCode) + "-" + tslink::FormatEmulatorSerial(year, month, number);
    }
}

void EmulatorSetUp::IdentifyPod() {
    UUSB& u = ctx_.uusb;
    if (id_.familyDigit == 0) {
        // Unless the unit is low-voltage, the first read goes the plain way and sets secondFpga
        // from its IDCODE. The second read then takes the second-FPGA route when that flag was
        // set, and only its result is checked.
        ReadFpgaIdcode();
        uint32_t idcode = ReadFpgaIdcode();
        // A rejected IDCODE fails the pass but does not return: the POD fields below are still
        // filled and reach the host's failure report.
        if (std::find(std::begin(kPipeIdcodes), std::end(kPipeIdcodes), idcode) == std::end(kPipeIdcodes))
            Fail(kKindFpgaBoard);
        if (id_.builtInPod) {
            id_.podCode = 0;
            id_.podText = PodModelName(0);
            return;
        }
        Show(1, kMsgCheckPod);
        u.ReadPodBlock();
        const std::array<uint8_t, 16>& block = u.PodInfoBlock();
        if (!PodBlockAbsent(block)) {
            tslink::EmulatorSerial serial = tslink::DecodeEmulatorSerial(tslink::GetLe32(block.data() + 4));
            const uint32_t number = tslink::GetLe16(block.data() + 4) & 0x7FFFu;
            id_.podCode = static_cast<uint8_t>(serial.modelCode);
            id_.podText =
                PodModelName(id_.podCode) + "-" + tslink::FormatEmulatorSerial(serial.year, serial.month, number);
            return;
        }
        // When the block has no serial, the POD type read is mapped to a code. An unmapped type
        // fails the pass and the POD text becomes the identification-error message.
        std::optional<uint8_t> code = PodCodeOfType(u.ReadPodType());
        if (!code) {
            Fail(kKindPodUnknown);
            id_.podText = ctx_.messages.MessageText(kMsgPodIdError);
            return;
        }
        id_.podCode = *code;
        id_.podText = PodModelName(id_.podCode);
    } else if (id_.familyDigit == 2) {
        if (ReadFpgaIdcode() != kIdcodeCypress) Fail(kKindFpgaBoard);
        const int32_t row = PodRow();
        // The code comes from the settings' POD row: rows 57, 58 and 59 give 41, 42 and 43, and
        // any other row gives 40.
        id_.podCode = static_cast<uint8_t>(row >= 57 && row <= 59 ? 41 + (row - 57) : 40);
        id_.podText = PodModelName(id_.podCode);
    }
}

// ---------------------------------------------------------------- FPGA

std::string EmulatorSetUp::FpgaKey() const {
    return FpgaImageKey(Pod().FpgaKey, id_.familyDigit, ctx_.settings.EmulatorIndex,
                        {id_.lowVoltage, id_.lUnderscore, id_.secondFpga});
}

void EmulatorSetUp::EnsureFpgaImage() {
    UUSB& u = ctx_.uusb;
    const std::string key = FpgaKey();
    // Reads the emulator's identity record afresh each time and asks whether it carries this key.
    auto named = [&] {
        u.ReadIdentityRecord();
        return tslink::IdentityNames(u.IdentityMirror(), key);
    };
    if (id_.familyDigit == 0) {
        // The reload happens when the FPGA reports unconfigured or the record names another key.
        // The record is read only when the FPGA is configured.
        bool reload = !u.FpgaConfigured() || !named();
        if (reload) {
            u.SetMonitorReady(false);
            // An FPGA whose JTAG side does not answer cannot be configured.
            if (u.JtagReset() != kAck || (!id_.lowVoltage && !id_.secondFpga && u.JtagShiftIR(5, 0xFF) != kAck)) {
                Fail(kKindFpgaBoard);
                return;
            }
            int32_t length = u.Entries().LoadEntry(key, true);
            // Nothing loaded: nothing is shifted into the FPGA. Whether the image took is read back
            // from the emulator below, after the link error of a failed exchange on the way.
            const bool ran = length > 0 && ConfigureFpga(static_cast<uint32_t>(length));
            // The link is reopened for the read-back below, whatever the configuration exchanges
            // latched.
            u.Link().ClearEmulatorLinkError();
            u.SetEmulatorErrorKind(kKindStarted);
            // A form that stopped short leaves the FPGA unconfigured or with the image it held
            // before (which does not become the key's): an emulator without its logic cannot be
            // set up or used.
            if (!u.FpgaConfigured() || !ran) {
                Fail(kKindFpgaBoard);
                return;
            }
            // The key is written into the identity record only after a good configuration, so the
            // next identification can skip the reload.
            tslink::FillIdentity(u.IdentityMirror(), key);
            u.WriteIdentityRecord();
            u.SetMonitorReady(true);
        } else {
            u.SetMonitorReady(true);
        }
    } else if (id_.familyDigit == 2) {
        if (!named()) {
            u.SetMonitorReady(false);
            int32_t length = u.Entries().LoadEntry(key, true);
            // Only a configuration that finished without a link error is recorded, or every later
            // identification would take a failed one as done. (How a Cypress emulator answers the
            // FPGA-configured query is not known: it is not asked.)
            if (length <= 0 || !ConfigureFpga(static_cast<uint32_t>(length))) {
                Fail(kKindFpgaBoard);
                return;
            }
            u.SetMonitorReady(true);
            tslink::FillIdentity(u.IdentityMirror(), key);
            u.WriteIdentityRecord();
        } else {
            u.SetMonitorReady(true);
        }
    }
    // Reached only with the image in place, reloaded or not. Standard and Hooks PODs refresh their
    // control words before the clock set-up.
    PodGroup group = u.Group();
    if (group == PodGroup::Standard || group == PodGroup::Hooks) u.ReadControlWords();
    ClockSetup();
    u.SendBreakMap();
    u.SetRunFlag();
}

// Family 2 wins over the flags, and low-voltage wins over second-FPGA. A plain pipe emulator uses
// the packet form.
FpgaForm EmulatorSetUp::SelectedForm() const {
    if (id_.familyDigit == 2) return FpgaForm::Cypress;
    if (id_.lowVoltage) return FpgaForm::LowVoltage;
    if (id_.secondFpga) return FpgaForm::SecondFpga;
    return FpgaForm::Packets;
}

bool EmulatorSetUp::ConfigureFpga(uint32_t length) {
    UUSB& u = ctx_.uusb;
    // Capped at the entry buffer's size, so a longer loaded length cannot read past it.
    length = static_cast<uint32_t>(std::min<size_t>(length, u.Entries().BufferSize()));
    tslink::LogicFormHooks hooks{[this] { return ReadFpgaIdcode(); }, [this] { ctx_.progress.StepProgress(); }};
    switch (SelectedForm()) {
        case FpgaForm::Cypress: return ConfigureCypress(length);
        case FpgaForm::LowVoltage: return ConfigureLowVoltage(length);
        case FpgaForm::SecondFpga: {
            // One progress step per 56 bytes: 56,000 bytes give 1000 steps. The window is closed
            // here only on success.
            Show(static_cast<uint16_t>(length / 56), kMsgConfigureFpga);
            bool done = tslink::ConfigureSecondLogic(u, length, hooks);
            if (done) ctx_.progress.CloseProgress();
            return done;
        }
        case FpgaForm::Packets: {
            Show(static_cast<uint16_t>(length / 56), kMsgConfigureFpga);
            bool done = tslink::ConfigureLogicPackets(u, length, hooks);
            if (done) ctx_.progress.CloseProgress();
            return done;
        }
    }
    return false;
}

// The first four reply bytes are read big-endian: 12 34 56 78 gives 0x12345678.
uint32_t EmulatorSetUp::CapturedIdcode() const {
    const uint8_t* r = ctx_.uusb.Link().Reply();
    return static_cast<uint32_t>(r[0]) << 24 | static_cast<uint32_t>(r[1]) << 16 | static_cast<uint32_t>(r[2]) << 8 |
           r[3];
}

// The shifts' acknowledgements are not looked at: the IDCODE is the captured reply (a failed
// exchange latches the link error).
uint32_t EmulatorSetUp::ReadFpgaIdcode() {
    UUSB& u = ctx_.uusb;
    if (id_.familyDigit == 2) {
        (void)ctx_.usbu2.CypressShiftIR(8, 0x16);
        // The 32 data bits are zeroed before the shift, and the reply captured during it is
        // returned.
        std::memset(ctx_.usbu2.JtagData(), 0, 4);
        (void)ctx_.usbu2.CypressShiftDR(32);
        return CapturedIdcode();
    }
    if (id_.lowVoltage) {
        (void)u.JtagShiftIR(8, 0x16);
        (void)u.JtagShiftDR(32, 0);
        return CapturedIdcode();
    }
    if (id_.secondFpga) {
        if ((u.ReadParameter(kSecondFpgaCell) & 0xF0) == 0) return tslink::kLogicIdcodeSecond;
        uint32_t id = 0;
        // Select, pause and shift run twice, and only the second capture is returned.
        for (int k = 0; k < 2; ++k) {
            (void)u.SelectSecondFpga(10, 6);
            ctx_.time.SleepMs(kSecondFpgaPauseMs);
            (void)u.JtagShiftDR(32, 0);
            id = CapturedIdcode();
        }
        return id;
    }
    // The flag passed is whether the emulator index is below 3. The result also sets secondFpga,
    // which changes later reads and the configuration form.
    uint32_t id = tslink::ReadLogicIdcode(u, ctx_.settings.EmulatorIndex < 3);
    id_.secondFpga = id == tslink::kLogicIdcodeSecond;
    return id;
}

// The primitives' answers are not looked at: the IDCODE check and the link at the end decide (a
// failed exchange latches the link error).
bool EmulatorSetUp::ConfigureCypress(uint32_t length) {
    USBU2& cy = ctx_.usbu2;
    uint8_t* jtag = cy.JtagData();
    const uint8_t* image = ctx_.uusb.Entries().Buffer();
    // Every row is read whatever was loaded: a shorter image is not configured.
    if (length < kCypressImageBytes) return false;
    // One step per 800 bytes matches one step every tenth 80-byte row: 155,040 bytes give 193
    // steps, and the loop's row % 10 == 9 fires 193 times.
    Show(static_cast<uint16_t>(length / 800), kMsgConfigureFpga);
    auto ir = [&](uint8_t v) { (void)cy.CypressShiftIR(8, v); };
    auto dr = [&](uint32_t bits) {
        // Zeroes the bytes the shift covers, rounding up: 160 bits clear 20 bytes and 8 bits clear
        // 1.
        std::memset(jtag, 0, (bits + 7) / 8);
        (void)cy.CypressShiftDR(bits);
    };
    auto idle = [&](uint16_t n) { (void)cy.CypressIdleClocks(n); };
    ir(0x16);
    std::memset(jtag, 0, 4);
    (void)cy.CypressShiftDR(32);
    // On a wrong IDCODE nothing beyond the read is shifted.
    if (CapturedIdcode() != kIdcodeCypress) return false;
    ir(0x1C), dr(160), ir(0x55), idle(20), ir(0x03), idle(1), ir(0x21), idle(1);
    // Rows stop early once the link is down, and the trailing instructions then run on a down
    // link, so the Up() result below reports the loss.
    for (uint32_t row = 0; row < kCypressRows && Up(); ++row) {
        std::memcpy(jtag, image + row * kCypressRowBytes, kCypressRowBytes);
        (void)cy.CypressShiftDRCapture(kCypressRowBits);
        if (row % 10 == 9) ctx_.progress.StepProgress();
    }
    ir(0x1A);
    // The identity word kept from the emulator's information block follows the image.
    std::copy(id_.identityWord.begin(), id_.identityWord.end(), jtag);
    (void)cy.CypressShiftDR(32);
    ir(0x1A), idle(10), ir(0x17), dr(32), ir(0x45), dr(32), idle(20);
    ir(0x44), idle(1), dr(32), ir(0xB2), idle(1), dr(8), ir(0x2F), idle(50), ir(0xB2), idle(1), dr(8);
    ir(0xFF), ir(0x1E), idle(200), ir(0xFF), idle(1), ir(0x17), idle(1), dr(32), ir(0x16), dr(32);
    ctx_.progress.CloseProgress();
    return Up();
}

// As the Cypress form: the chain reset, the IDCODE and the link at the end decide.
bool EmulatorSetUp::ConfigureLowVoltage(uint32_t length) {
    UUSB& u = ctx_.uusb;
    uint8_t* staging = u.Staging();
    // The image must fit the staging buffer, and the buffer must hold the 50 saved bytes.
    if (length > u.StagingSize() || u.StagingSize() < kKeptStagingBytes) return false;
    Show(static_cast<uint16_t>(length / 56), kMsgConfigureFpga);
    if (u.JtagReset() != kAck || ReadFpgaIdcode() != kIdcodeLowVoltage) return false;
    uint8_t kept[kKeptStagingBytes];
    // The saved bytes are put back after the preamble's 31 bytes of ones and 4 zero bytes, just
    // before SendLogicPieces.
    std::memcpy(kept, staging, kKeptStagingBytes);
    auto ir = [&](uint8_t v) { (void)u.JtagShiftIR(8, v); };
    auto polls = [&](int n) {
        for (int k = 0; k < n; ++k) u.StatusPoll();
    };
    auto ones = [&] {
        // 31 bytes hold 248 bits, of which 234 are shifted.
        std::memset(staging, 0xFF, 31);
        (void)u.JtagShiftDR(234, 0);
    };
    ir(0x1C), ones(), ir(0x23), polls(1), ir(0x15), polls(20), ir(0x03), polls(1), ir(0x1A);
    std::memset(staging, 0, 4);
    (void)u.JtagShiftDR(32, 0);
    polls(1), ir(0x21), polls(1), ir(0x02);
    std::memcpy(staging, kept, kKeptStagingBytes);
    u.SendLogicPieces(length, [this] { ctx_.progress.StepProgress(); });
    polls(1), ir(0x17);
    (void)u.JtagShiftDR(32, 0);
    ir(0x1E), polls(2), ir(0xFF), polls(1), ir(0x1C), ones();
    ctx_.progress.CloseProgress();
    return Up();
}

// ---------------------------------------------------------------- clock

void EmulatorSetUp::ProgramClockChip(uint8_t subOperation) {
    UUSB& u = ctx_.uusb;
    PodGroup group = u.Group();
    // With these groups, setting B is used in clock modes 3 and 4.
    bool bondStandardHooks = group == PodGroup::BondOut || group == PodGroup::Standard || group == PodGroup::Hooks;
    // Only sub-operation 1 refreshes the clock record first, so a changed oscillator is searched
    // before its PLL image is built.
    if (subOperation == 1)
        UpdateClockSettings(ctx_.settings.OscillatorHz, ctx_.clock, ctx_.settings.ClockRecord, ctx_.progress,
                            ctx_.messages);
    if (subOperation == 2) u.ControlWord(3) = ClockSourceControlWord3(u.ControlWord(3), kClockSourceRow14);
    u.ClockChipCommand(subOperation, BuildClockChipImage(subOperation, ctx_.clock, bondStandardHooks));
    SyncProject();
}

bool EmulatorSetUp::ApplyTiming(uint8_t x, uint8_t y, uint8_t i, uint8_t d) {
    UUSB& u = ctx_.uusb;
    TClockSettings& c = ctx_.clock;
    const bool hooks = u.Group() == PodGroup::Hooks;
    // On a Hooks POD, mode 4 is run as mode 6, both here and again after the read-back.
    if (hooks && c.clockMode == 4) c.clockMode = 6;
    const uint8_t mode = c.clockMode;
    // Bit 6 is set for every mode but 4. Bit 2 follows the scale flag of setting B in modes 3 and
    // 4 and of setting A otherwise.
    SetBit(u.ControlWord(3), 6, mode != 4);
    SetBit(u.ControlWord(3), 2, ModeIs3Or4(mode) ? c.settingB.scale != 0 : c.settingA.scale != 0);
    // Keeps bits 0–4 and 15 and packs x into bits 5–6, y into 7, i into 8–12, d into 13 and the
    // mode-3-or-4 flag into 14. For example, x 2, y 1, i 5, d 1 in mode 3 add 0x65C0 to the kept
    // bits.
    u.ControlWord(1) = static_cast<uint16_t>((u.ControlWord(1) & 0x801F) | (x & 3) << 5 | (y & 1) << 7 |
                                             (i & 0x1F) << 8 | (d & 1) << 13 | (ModeIs3Or4(mode) ? 1 : 0) << 14);
    u.WriteControlWords();
    ConfigureClockSource();
    u.ReadControlWords();
    const uint16_t status2 = u.StatusWord2();
    // CalibrateClock reads this clock type after each sample.
    lastType_ = ClockTypeOf(status2);
    const bool good = GoodSample(status2);
    if (hooks && c.clockMode == 4) c.clockMode = 6;
    // An unknown mode is replaced by a known type read back, and a known mode is never overwritten
    // here.
    if (!KnownType(c.clockMode) && KnownType(lastType_)) c.clockMode = lastType_;
    SyncProject();
    return good;
}

TCalibrationStatus EmulatorSetUp::CalibrateClock(uint8_t d) {
    TClockSettings& c = ctx_.clock;
    // On a lost link every sample would repeat the last status word: nothing is calibrated, and
    // the status of the failure that lost it stays.
    if (!Up()) {
        c.calValid = 0;
        return calibration_;
    }
    calibration_ = kCalibrated;
    // Up to 101 rounds of three samples at timing (1, 1, 0, d) look for three equal clock types.
    uint8_t t[3] = {};
    for (int attempt = 0; attempt < 101; ++attempt) {
        for (uint8_t& type : t) {
            // Only the clock type ApplyTiming read back is wanted here.
            (void)ApplyTiming(1, 1, 0, d);
            type = lastType_;
        }
        if (t[0] == t[1] && t[1] == t[2]) break;
    }
    // After the rounds, the middle sample matching either neighbour is enough, so 3, 3, 6 passes
    // with mode 3. Only a middle sample unlike both is unstable.
    if (!(t[1] == t[0] || t[2] == t[1])) {
        Fail(kKindClock);
        return calibration_ = kCalibrationUnstable;
    }
    if (!KnownType(t[0])) {
        Fail(kKindClock);
        return calibration_ = kCalibrationUnknown;
    }
    // The mode comes from the first sample, and reprogramming the chip makes the sweep run on the
    // PLL setting that mode selects.
    c.clockMode = t[0];
    ProgramClockChip(1);
    // 128 steps: 2 x values by 2 y values by 32 i values, swept from x 2 and y 1 downward.
    Show(128, kMsgTestCpu);
    bool good[2][2][32] = {};
    for (uint8_t x = 2; x >= 1; --x)
        for (int y = 1; y >= 0; --y)
            for (uint8_t i = 0; i < 32; ++i) {
                good[x - 1][y][i] = ApplyTiming(x, static_cast<uint8_t>(y), i, d);
                ctx_.progress.StepProgress();
            }
    ctx_.progress.CloseProgress();
    TimingChoice choice;
    // A sweep that lost the link on the way saw no samples after the loss.
    if (!Up() || !ChooseTiming(good, choice)) {
        c.calValid = 0;
        return calibration_ = kCalibrationNoTiming;
    }
    // The calibration and its new checksum go into both the working record and the settings'
    // stored copy.
    c.calX = choice.x;
    c.calY = choice.y;
    c.calI = choice.i;
    c.calD = d;
    c.calValid = 1;
    c.checksum = ClockSettingsChecksum(c);
    ctx_.settings.ClockRecord = c;
    // The chosen timing passed above; this sets it again.
    (void)ApplyTiming(choice.x, choice.y, choice.i, d);
    return calibration_;
}

void EmulatorSetUp::ClockSetup() {
    UUSB& u = ctx_.uusb;
    TClockSettings& c = ctx_.clock;
    // All four control words are zeroed and written, then read back before the group is looked at.
    for (size_t k = 0; k < 4; ++k) u.ControlWord(k) = 0;
    u.WriteControlWords();
    u.ReadControlWords();
    const PodGroup group = u.Group();
    if (group == PodGroup::Standard || group == PodGroup::Hooks) {
        // At most two passes. A valid calibration is replayed, and a failing replay is invalidated
        // so the next pass calibrates. An invalid one is calibrated with d 1, then d 0 if that
        // fails. A pass that calibrates is followed by a replay pass.
        for (int pass = 0; pass < 2; ++pass) {
            UpdateClockSettings(ctx_.settings.OscillatorHz, c, ctx_.settings.ClockRecord, ctx_.progress, ctx_.messages);
            SyncProject();
            if (c.calValid) {
                ProgramClockChip(1);
                if (ApplyTiming(c.calX, c.calY, c.calI, c.calD)) {
                    // On a good replay the register snapshot's PC is set to 0 and written back
                    // before leaving.
                    u.ReadRegisterSnapshot();
                    u.Snapshot().pc = 0;
                    u.WriteRegisterSnapshot();
                    break;
                }
                c.calValid = 0;
            } else if (CalibrateClock(1) != kCalibrated) {
                // The second calibration's outcome stays in the set-up's calibration state (and,
                // when it worked, in the settings); the clock set-up goes on either way, unless the
                // first one lost the link (which the second would only calibrate against).
                if (!Up()) return;
                (void)CalibrateClock(0);
            }
            if (!Up()) return;
        }
        return;
    }
    // BondOut takes mode 3 when the first POD option byte is non-zero, and LpcSmall when bit 3 of
    // configuration byte 0 is set; otherwise both take 6. BType takes 4, LpcFlash 1 and Trainer 6.
    // Any other group returns without programming the chip.
    const uint8_t* options = ctx_.settings.PodOptionBytes;
    switch (group) {
        case PodGroup::BondOut: c.clockMode = options[0] ? 3 : 6; break;
        case PodGroup::BType: c.clockMode = 4; break;
        case PodGroup::LpcSmall: c.clockMode = (ctx_.settings.CpuConfigBytes[0] & 0x08) ? 3 : 6; break;
        case PodGroup::LpcFlash: c.clockMode = 1; break;
        case PodGroup::Trainer: c.clockMode = 6; break;
        default: return;
    }
    ProgramClockChip(1);
    ConfigureClockSource();
    u.ReadControlWords();
}

void EmulatorSetUp::ConfigureClockSource() {
    UUSB& u = ctx_.uusb;
    TDskSettings& s = ctx_.settings;
    SyncProject();
    // The POD options are applied both before and after the oscillator range.
    u.ApplyPodOptions(s.PodOptionBytes);
    const std::pair<uint8_t, uint8_t> band = OscillatorBand(s.OscillatorHz);
    u.OscillatorRange(band.first, band.second);
    u.ApplyPodOptions(s.PodOptionBytes);
    switch (u.Group()) {
        case PodGroup::BType:
            // BType writes 7 to SFRs 0xFF and 0xFE, first in the mirror and then to the emulator.
            u.DataMirror()[0xFF] = 7;
            u.DataMirror()[0xFE] = 7;
            // (a failed exchange latches the link error, which the caller looks at)
            mcs51::Latched(u.WriteSfrToEmulator(0xFF));
            mcs51::Latched(u.WriteSfrToEmulator(0xFE));
            break;
        case PodGroup::LpcSmall: {
            u.ReloadChipConfiguration();
            // Configuration bytes 0 and 1 and the low byte of the CPU's feature mask go to XDATA
            // 0xFD00–0xFD02 and are copied into the code mirror at the same address.
            const uint8_t bytes[3] = {s.CpuConfigBytes[0], s.CpuConfigBytes[1],
                                      static_cast<uint8_t>(ctx_.cpu.FeatureMask() & 0xFF)};
            std::copy(bytes, bytes + 3, u.XdataMirror().begin() + 0xFD00);
            mcs51::Latched(u.EmulatorWriteXdata(0xFD00, 3));
            std::copy(bytes, bytes + 3, u.CodeMirror().begin() + 0xFD00);
            // Bytes the emulator's code memory was not given: a code read asks it for them.
            u.ForgetCode(0xFD00, 3);
            break;
        }
        case PodGroup::LpcFlash:
            u.ReloadChipConfiguration();
            u.WriteChipConfigurationByte(0, s.CpuConfigBytes[0]);
            u.WriteChipConfigurationByte(1, s.CpuConfigBytes[1]);
            u.OscillatorRange(band.first, band.second);
            u.ReadControlWords();
            // Bits 4 and 6 of configuration byte 14 become bits 6 and 7 of control word 0.
            SetBit(u.ControlWord(0), 6, (s.CpuConfigBytes[14] & 0x10) != 0);
            SetBit(u.ControlWord(0), 7, (s.CpuConfigBytes[14] & 0x40) != 0);
            u.WriteControlWords();
            u.ReloadChipConfiguration();
            break;
        case PodGroup::Trainer:
            // Emulation mode 1 sets bit 14 of control word 1 and mode 2 sets bit 13; mode 0 clears
            // both.
            SetBit(u.ControlWord(1), 14, s.EmulationMode == 1);
            SetBit(u.ControlWord(1), 13, s.EmulationMode == 2);
            u.WriteControlWords();
            break;
        default: break;
    }
    // Every group, including those with no case here, ends by preparing the break map.
    u.PrepareBreakMap();
}

}  // namespace rq
