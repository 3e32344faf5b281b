/*
 * Implements the Y6 command layer over the shared EmulatorCommands. Each command fills Request()
 * from byte 1, calls Send with its command code and reads Reply(); a failed Send ends the
 * operation. The connect runs a fixed order: link, flag byte, info block, monitor, JTAG reset,
 * logic IDCODE, POD info, clock chips, logic image, then the target IDCODE. ReadLogicIdcode sets
 * aVariant_, which EnsureFpgaImage uses to pick the image and name. EnsureFpgaImage sets
 * logicReady_, which the run indicator reads.
 */
#include "arm-ads/USBU.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "data/y6/Y6Images.h"
#include "link/common/LittleEndian.h"

namespace ads {

using tslink::GetLe32;
using tslink::PutLe32;

namespace {

// Bit 2 of the cached flag byte. SetRunIndicator clears it while the core runs and sets it
// otherwise.
constexpr uint8_t kRunBit = 0x04;
// Before a form-B image is staged, kIrBypass is shifted into an instruction register of this
// length.
constexpr uint8_t kIrLength = 5;
constexpr uint8_t kIrBypass = 0xFF;

// Core-state transfers: (byte count, offset) of each exchange.
struct Part {
    uint8_t count;
    uint8_t offset;
};
// The counts sum to kCoreStateBlock (64 + 64 + 26 = 154). Each offset is the sum of the counts
// before it, so every reply lands right after the previous one.
constexpr Part kCoreStateReads[3] = {{64, 0}, {64, 64}, {26, 128}};
// The 205-byte image goes out in 206 bytes, the last one zero.
constexpr Part kCoreStateWrites[4] = {{61, 0}, {61, 61}, {61, 122}, {23, 183}};
// The write counts sum to this (61 * 3 + 23 = 206). The offsets 0, 61, 122 and 183 leave no gap.
constexpr size_t kCoreStateWireBytes = 206;
// Data follows the command byte, the count at byte 1 and the offset at byte 2.
constexpr size_t kCoreStateWriteData = 3;

// The default name sits under a key no model code reaches (they have 6 bits).
constexpr uint32_t kDefaultPodKey = 0xFFFFFFFFu;

const std::map<uint32_t, std::string>& PodCatalogue() {
    // Parsed once, on the first call; C++ runs a static local's initialiser once, even with
    // concurrent callers. For duplicate keys, the later line wins.
    static const std::map<uint32_t, std::string> catalogue = [] {
        std::map<uint32_t, std::string> out;
        std::string text(reinterpret_cast<const char*>(data::y6_pod_catalogue), data::y6_pod_catalogue_size);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // Accepts CRLF line ends as well as LF.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            std::string key = line.substr(0, space);
            // The name is everything after the first space, spaces included, cut to kMaxRecordName
            // characters.
            std::string name = line.substr(space + 1, tslink::kMaxRecordName);
            if (key == "default") {
                out[kDefaultPodKey] = name;
                continue;
            }
            char* stop = nullptr;
            unsigned long code = std::strtoul(key.c_str(), &stop, 10);
            // The key must be all decimal digits and below 64. For example, "12 X" is stored under
            // 12, while "70 X" and "1a X" are dropped.
            if (stop != key.c_str() && *stop == '\0' && code < 64) out[static_cast<uint32_t>(code)] = name;
        }
        return out;
    }();
    return catalogue;
}

}  // namespace

Y6Images BuiltInY6Images() {
    return {data::y6_monitor,
            data::y6_monitor_size,
            std::string(reinterpret_cast<const char*>(data::y6_monitor_name), data::y6_monitor_name_size),
            data::y6_logic_a,
            data::y6_logic_a_size,
            data::y6_logic_b,
            data::y6_logic_b_size};
}

std::string PodModelName(uint32_t code) {
    const auto& catalogue = PodCatalogue();
    auto it = catalogue.find(code);
    // Falls back to the default entry; an empty string when the catalogue has neither.
    if (it == catalogue.end()) it = catalogue.find(kDefaultPodKey);
    return it == catalogue.end() ? std::string() : it->second;
}

// Sets bits 1 to words. For words = 3: (1 << 4) - 2 = 14, binary 1110. At the 14-word maximum (56
// bytes) the value is 32766, which still fits 16 bits.
uint16_t WordMask(uint32_t words) { return static_cast<uint16_t>((1u << (words + 1)) - 2); }

// Example: a sum of 2048 with scale 37000 gives 2048 * 37000 / 3788 / 1000 / 4 ≈ 5.001, printed "
// 5.00V" (width 5). Before a connect sets the scale, the scale is 0 and every sum reads " 0.00V".
std::string VoltageText(uint32_t sampleSum, int32_t scale) {
    // The product is taken in 64 bits: invalid samples would wrap a 32-bit product into a
    // plausible voltage instead of the "---V" they must show.
    double volts = static_cast<double>(static_cast<int64_t>(sampleSum) * scale) / 3788.0 / 1000.0 / 4.0;
    if (volts > 11.0) return "---V";
    char text[32];
    std::snprintf(text, sizeof text, "%5.2fV", volts);
    return text;
}

USBU::USBU(tslink::EmulatorPipeLink& link, tslink::ProbeConnectSettings& settings, Y6Images images)
    : EmulatorCommands(link, kStagingSize), settings_(settings), images_(std::move(images)) {}

bool USBU::EmulatorLinkOpen() const { return Link().EmulatorLinkOpen(); }

void USBU::EmulatorTitle(uint32_t modelCode, std::string& modelText, int32_t& modelMask) const {
    // The POD model code comes from the POD serial word, the little-endian word at byte 4 of the
    // POD info block.
    modelText = EmulatorModelName(modelCode) + " + " + PodModelName(DecodeEmulatorSerial(PodSerialWord()).modelCode);
    modelMask = kArmFamilyMask;
}

uint32_t USBU::EmulatorSerialWord() const { return GetLe32(EmulatorInfoBlock().data() + 4); }
uint32_t USBU::PodSerialWord() const { return GetLe32(PodInfoBlock().data() + 4); }

void USBU::SetFlagBit(bool set) {
    if (set)
        FlagByte() = static_cast<uint8_t>(FlagByte() | kRunBit);
    else
        FlagByte() = static_cast<uint8_t>(FlagByte() & ~kRunBit);
    // The whole updated byte is sent with flags operation 2, not just the changed bit.
    EmulatorFlagsOp(2, FlagByte());
}

// ---------------------------------------------------------------- connect

int32_t USBU::ConnectEmulator() {
    // The lock is held for the whole sequence, so no other thread's exchange falls between its
    // steps.
    Guard guard(Lock());
    OpenEmulatorLink();
    EmulatorFlagsOp(5, 0);
    EmulatorFlagsOp(0, 0);
    EmulatorFlagsOp(1, 0);
    SetFlagBit(true);
    ReadEmulatorInfoBlock();
    EnsureMonitorProgram(images_.monitorName, kMonitorMajor, kMonitorMinor);
    // The reset's acknowledge is not examined: a failed exchange latches the link error, which
    // the connect checks at its end.
    (void)EmulatorJtagReset();
    // Sets aVariant_ before EnsureFpgaImage needs it.
    ReadLogicIdcode();
    ReadPodInfoBlock();
    // The scale is set only once a connect reaches this step.
    voltageScale_ = kVoltageScale;
    ProgramClockChip(3, kClockTemplate);
    ProgramClockChip(2, kClockTemplate);
    EnsureFpgaImage();
    // Sets bit 2 again, since UpdateRunIndicator inside EnsureFpgaImage may have cleared it.
    SetFlagBit(true);
    // Any link error latched since the link opened makes the connect return 0 before the versions
    // are stored.
    if (EmulatorLinkError()) return 0;
    settings_.firmwareVersion = kEmulatorVersion;
    settings_.softwareVersion = kEmulatorVersion;
    return ReadTargetIdcode();
}

int32_t USBU::ConnectAndReadIdcode() {
    int32_t idcode = ConnectEmulator();
    // Stores 0 and -1 as well, so a failed connect overwrites the previous IDCODE.
    settings_.targetIdcode = idcode;
    return idcode;
}

// ---------------------------------------------------------------- firmware

void USBU::EnsureMonitorProgram(const std::string& name, uint8_t major, uint8_t minor) {
    Guard guard(Lock());
    // Nothing is sent when the stored name and version already match.
    if (MonitorRecordCurrent(name, major, minor)) return;
    // The record stays invalid until WriteMonitorRecord follows a completed load, so every early
    // return leaves it invalid.
    InvalidateMonitorRecord();
    if (images_.monitorSize != kMonitorImageSize || !StageImage(images_.monitor, images_.monitorSize)) {
        // Without its whole monitor image the emulator cannot be served: the record stays
        // invalid and the connect fails.
        Link().SetEmulatorLinkError();
        return;
    }
    // The image goes out one byte short, as the emulator has always been loaded.
    LoadMonitorImage(static_cast<uint32_t>(images_.monitorSize - 1));
    WriteMonitorRecord(name, major, minor);
}

void USBU::EnsureFpgaImage() {
    Guard guard(Lock());
    // Skips everything once the link has failed, for example after a monitor load that could not
    // run.
    if (EmulatorLinkError()) return;
    std::string name = aVariant_ ? kLogicNameA : kLogicNameB;
    // Reconfigures only when the logic reports unconfigured, or its identity record names the
    // other configuration.
    bool needed = !LogicConfigured();
    if (!needed) {
        ReadEmulatorIdentity();
        needed = !tslink::IdentityNames(IdentityMirror(), name);
    }
    if (!needed) {
        logicReady_ = true;
    } else {
        const uint8_t* image = aVariant_ ? images_.logicA : images_.logicB;
        size_t size = aVariant_ ? images_.logicASize : images_.logicBSize;
        size_t expected = aVariant_ ? kLogicAImageSize : kLogicBImageSize;
        // Form B only: on either non-acknowledge it returns with logicReady_ false and the run
        // indicator untouched.
        if (!aVariant_) {
            logicReady_ = false;
            if (EmulatorJtagReset() != tslink::kEmulatorAck ||
                EmulatorShiftIR(kIrLength, kIrBypass) != tslink::kEmulatorAck)
                return;
        }
        if (size != expected || !StageImage(image, size)) {
            // A logic image of another size is never sent: the device would be left half configured.
            Link().SetEmulatorLinkError();
            return;
        }
        // The image goes out one byte short, as the emulator has always been configured.
        ConfigureFpga(aVariant_ ? LogicForm::A : LogicForm::B, static_cast<uint32_t>(size - 1));
        // Exchanges that failed while the logic was reconfigured do not count.
        Link().ClearEmulatorLinkError();
        // Success is judged by asking the logic itself. Writing the identity record lets the next
        // connect skip the load.
        if (LogicConfigured()) {
            tslink::FillIdentity(IdentityMirror(), name);
            WriteEmulatorIdentity();
            logicReady_ = true;
        }
    }
    UpdateRunIndicator();
}

void USBU::ConfigureFpga(LogicForm form, uint32_t length) {
    Guard guard(Lock());
    // Going through this object's ReadLogicIdcode means a read during configuration also updates
    // aVariant_.
    tslink::LogicFormHooks hooks{[this] { return ReadLogicIdcode(); }, {}};
    // EnsureFpgaImage asks the logic whether it is configured once this returns.
    const bool configured = form == LogicForm::A ? tslink::ConfigureSecondLogic(*this, length, hooks)
                                                 : tslink::ConfigureLogicPackets(*this, length, hooks);
    (void)configured;
}

uint32_t USBU::ReadLogicIdcode() {
    // A monitor older than minor version 16 runs on the A variant only, whose device answers
    // on the second path.
    uint32_t id = tslink::ReadLogicIdcode(*this, true);
    // Only kLogicIdcodeA selects form A; any other value, a failed read included, selects form B.
    aVariant_ = id == kLogicIdcodeA;
    return id;
}

void USBU::LogicStartup() { tslink::LogicStartup(*this); }

void USBU::UpdateRunIndicator() {
    Guard guard(Lock());
    ReadEmulatorStatus();
    EmulatorFlagsOp(5, 0);
    // Sets the bit only when bit 0 of status word 1 is clear and the logic is ready.
    SetFlagBit((StatusWord1() & 1) == 0 && logicReady_);
}

int USBU::SetRunIndicator(bool running) {
    Guard guard(Lock());
    if (!EmulatorLinkError()) SetFlagBit(!running);
    // Always answers 0.
    return 0;
}

// ---------------------------------------------------------------- housekeeping

void USBU::ReadVoltageWords() {
    Guard guard(Lock());
    if (!Send(kY6ReadVoltage)) return;
    // Three big-endian 16-bit words from reply bytes 0 to 5; bytes 0x01 and 0x02 give 0x0102. A
    // failed send leaves the previous words.
    for (size_t i = 0; i < 3; ++i) voltage_[i] = static_cast<uint16_t>(Reply()[2 * i] << 8 | Reply()[2 * i + 1]);
}

std::string USBU::FormatTargetVoltage() {
    Guard guard(Lock());
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        ReadVoltageWords();
        // A failed read adds the previous second word again. Four 16-bit values cannot overflow
        // the 32-bit sum.
        sum += voltage_[1];
    }
    return VoltageText(sum, voltageScale_);
}

// ---------------------------------------------------------------- ARM debug commands

uint8_t USBU::WriteIceRegister(uint32_t value, uint8_t iceRegister) {
    Guard guard(Lock());
    PutLe32(Request() + 1, value);
    // The register number keeps its low 5 bits, with bit 5 set: register 8 goes out as 0x28.
    Request()[5] = static_cast<uint8_t>((iceRegister & 0x1F) | 0x20);
    // Answers 1 when the exchange fails, otherwise reply byte 0.
    if (!Send(kY6WriteIceRegister)) return 1;
    return Reply()[0];
}

uint8_t USBU::ResetTargetCommand(uint8_t mode) {
    Guard guard(Lock());
    Request()[1] = mode;
    if (!Send(kY6ResetTarget)) return 1;
    return Reply()[0];
}

void USBU::ReadCoreState(TArmRegisters& regs) {
    Guard guard(Lock());
    uint8_t block[kCoreStateBlock] = {};
    for (const Part& part : kCoreStateReads) {
        Request()[1] = part.count;
        Request()[2] = part.offset;
        // A failed part returns before decoding, so regs keeps its previous contents.
        if (!Send(kY6ReadCoreState)) return;
        std::memcpy(block + part.offset, Reply(), part.count);
    }
    tslink::DecodeCoreState(block, regs, justReset_);
}

void USBU::WriteCoreState(TArmRegisters& regs, const TWatchpointSet& watchpoints) {
    Guard guard(Lock());
    uint8_t image[kCoreStateWireBytes] = {};
    tslink::BuildCoreStateImage(kY6WriteCoreState, regs, watchpoints, image);
    for (const Part& part : kCoreStateWrites) {
        Request()[1] = part.count;
        Request()[2] = part.offset;
        // A failed part stops the rest, so the emulator may hold only the leading parts.
        std::memcpy(Request() + kCoreStateWriteData, image + part.offset, part.count);
        if (!Send(kY6WriteCoreState)) return;
    }
}

uint8_t USBU::ReadHaltStatus() {
    Guard guard(Lock());
    // Answers reply byte 1, or 0 when the exchange fails, which matches a status of 0.
    return Send(kY6ReadHaltStatus) ? Reply()[1] : 0;
}

uint8_t USBU::StartCoreCommand() {
    Guard guard(Lock());
    return Send(kY6StartCore) ? Reply()[1] : 0;
}

uint8_t USBU::RequestHalt() {
    Guard guard(Lock());
    return Send(kY6RequestHalt) ? Reply()[1] : 0;
}

void USBU::EnterDebugCommand() {
    Guard guard(Lock());
    Send(kY6EnterDebug);
}

bool USBU::EmulatorReadMemory(uint8_t* dest, uint32_t address, uint32_t n) {
    // Checked before the lock is taken, so a rejected call sends nothing.
    if (dest == nullptr || n == 0 || n > kMaxMemoryBlock) return false;
    Guard guard(Lock());
    // Rounds up: n = 5 asks for 2 words (mask 6), and only the first 5 reply bytes are copied.
    uint32_t words = (n + 3) / 4;
    Request()[1] = static_cast<uint8_t>(words);
    PutLe32(Request() + 2, address);
    tslink::PutLe16(Request() + 6, WordMask(words));
    if (!Send(kY6ReadMemory)) return false;
    std::memcpy(dest, Reply(), n);
    return true;
}

bool USBU::EmulatorWriteMemory(const uint8_t* source, uint32_t address, uint32_t n) {
    if (source == nullptr || n == 0 || n > kMaxMemoryBlock) return false;
    Guard guard(Lock());
    // Rounds down: n = 10 sends 2 words (8 bytes, mask 6), and n from 1 to 3 sends 0 words with
    // mask 0.
    uint32_t words = n / 4;
    Request()[1] = static_cast<uint8_t>(words);
    PutLe32(Request() + 2, address);
    tslink::PutLe16(Request() + 6, WordMask(words));
    // Word data starts at request byte 8, after the count, the address and the mask.
    std::memcpy(Request() + 8, source, 4 * words);
    return Send(kY6WriteMemory);
}

int32_t USBU::ReadTargetIdcode() {
    Guard guard(Lock());
    if (!Send(kY6ReadTargetIdcode)) return -1;
    uint32_t v = GetLe32(Reply());
    // A reply counts as an IDCODE only with bit 0 set; any even value answers -1.
    if ((v & 1u) && v != 0) return static_cast<int32_t>(v);
    return -1;
}

}  // namespace ads
