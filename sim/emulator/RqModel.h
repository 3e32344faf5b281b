// The RQ 8051 emulator behind the simulated pipes (and, through RqCypressPort, behind the CyUSB
// seam): its parameter store, identity and POD blocks, control and status words, run flags, the
// clock chip, the FPGA behind its JTAG commands with a configuration receiver per form, the
// program memory the monitor groups fill, the clock calibration sampled from control word 1, and
// the emulated 8051 on the simulators' MCS-51 core with the monitor's register snapshot and the
// breakpoint map.
//
// The model keeps its own tables of the POD groups and their snapshot layouts, written from the
// emulator's side, so that a driver that lays them out wrongly is caught.
//
// While the CPU is stopped the monitor runs: it has saved the registers of its group's snapshot
// and uses them itself (the core holds the monitor's own values there, and R0.. are the bytes of
// internal RAM from 0 that it uses), so a driver that reads a saved register from the live CPU
// reads the monitor's value. Go and step put the snapshot back first. Both LPC groups report a stop
// at a breakpoint one byte late; the LPC-small group reports a stop by a break request one byte
// late too (the LPC-flash group reports that one where the CPU stopped).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/EmulatorWire.h"
#include "sim/emulator/Housekeeping.h"
#include "sim/mcs51/Mcs51Core.h"

namespace sim {

enum class RqPod { None, Standard, Hooks, BondOut, BType, LpcSmall, LpcFlash, Trainer };

// The group of a POD catalogue row and the code that POD reports (the emulator side's table of
// the PODs it knows; 0 for a row it does not).
RqPod RqPodOfRow(int row);
uint8_t RqPodCodeOfRow(int row);

// FPGA IDCODEs.
constexpr uint32_t kRqIdcodeY6 = kLogicIdcodePackets1;
constexpr uint32_t kRqIdcodeY3 = kLogicIdcodePackets2;
constexpr uint32_t kRqIdcodeLowVoltage = 0x43002411;
constexpr uint32_t kRqIdcodeSecond = kLogicIdcodeSecond;
constexpr uint32_t kRqIdcodeCypress = 0x43902901;
// The IDCODE of an emulator model: Y6 models 0-2, Y3 and Q models 3-7, the low-voltage Q9 (8),
// the Cypress Tora7000 (16).
uint32_t RqIdcodeOfModel(uint8_t modelCode);

// The configuration forms of the FPGAs (the set-up's A to D).
enum class RqForm { A, B, C, D, None };
RqForm RqFormOfIdcode(uint32_t idcode);

// A calibration sample point (x, y, i, d) of control word 1.
using RqTiming = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>;

// How an emulator answers the FPGA-configured query (command 32): with whether its FPGA holds a
// configuration, or always 0. Nobody has seen how a Cypress emulator answers it.
enum class RqConfiguredAnswer { State, Zero };

struct RqSetup {
    uint8_t modelCode = 4;
    uint8_t familyDigit = 0;        // 0 pipe-path emulators, 2 Cypress emulators
    RqConfiguredAnswer configuredAnswer = RqConfiguredAnswer::State;
    uint32_t serial = 1234;
    uint32_t year = 2008;
    uint32_t month = 6;
    RqPod pod = RqPod::Standard;
    uint8_t podCode = 22;
    bool podBlock = true;           // the POD carries an identity block (else it reads all 0xFF)
    uint32_t podSerial = 77;
    uint32_t podYear = 2007;
    uint32_t podMonth = 3;
    uint8_t podTypeReply = 0xFF;    // command 39's reply byte
    uint32_t idcode = 0;            // 0: the model's own
    uint8_t clockType = 3;          // 3, 4 or 6
    bool unstableClock = false;     // the clock type alternates between 3 and 4 from read to read
    std::set<RqTiming> goodTimings;  // where a calibration sample is good
    bool neverStops = false;        // the CPU ignores breakpoints and break requests
    bool neverConfigures = false;   // the FPGA never confirms a configuration
    // Whether a breakpoint at the address a go resumes from matches before that instruction runs.
    bool resumeMatch = true;
    uint32_t instructionsPerPoll = 200;
};

// One JTAG step the configuration receiver saw.
struct RqJtagEvent {
    enum class Kind { Ir, Dr, DrCapture, Idle, Poll, Select, Slices, Rows };
    Kind kind;
    uint32_t value = 0;             // Ir: the instruction; Dr: bits; Idle: clocks; Select: value; Slices/Rows: bytes
    std::vector<uint8_t> data;      // Dr: the bytes shifted
    bool operator==(const RqJtagEvent& o) const { return kind == o.kind && value == o.value && data == o.data; }
};

class RqModel : public EmulatorModel {
public:
    explicit RqModel(const RqSetup& setup = {});
    ~RqModel() override;

    // A 64-byte command packet.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request) override;
    // A JTAG primitive of the Cypress monitor (0x20, 0x21, 0x23, 0x24); the reply has 64 bytes.
    std::vector<uint8_t> Primitive(const std::vector<uint8_t>& request);

    // --- set-up
    const RqSetup& Setup() const { return setup_; }
    // The image the FPGA takes as its configuration, and the monitor program expected at 0x2000.
    void ExpectFpgaImage(std::vector<uint8_t> image);
    // Any of these images (for a host that does not know which one the driver will choose).
    void ExpectAnyFpgaImage(std::vector<std::vector<uint8_t>> images);
    void ExpectMonitor(std::vector<uint8_t> image) { monitorImage_ = std::move(image); }
    // As if the emulator already held what a POD row asks for: the FPGA configured with the
    // identity record naming fpgaKey, the monitor record naming monitorKey with the POD code and
    // version, and the expected monitor in program memory.
    void MakeCurrent(const std::string& fpgaKey, const std::string& monitorKey, uint8_t podCode, uint8_t version);
    void SetParameter(uint8_t address, uint8_t value) { hk_.parameters[address] = value; }
    // The monitor version the identify command answers on the Cypress path (the USB monitor's).
    void SetUsbMonitorVersion(std::optional<uint8_t> version) { usbMonitorVersion_ = version; }
    void SetResumeMatch(bool match) { setup_.resumeMatch = match; }
    void SetCode(uint16_t address, const std::vector<uint8_t>& bytes);

    // --- observation
    uint32_t Idcode() const;
    RqForm Form() const { return RqFormOfIdcode(Idcode()); }
    uint8_t Parameter(uint8_t address) const { return hk_.parameters[address]; }
    const std::array<uint8_t, 32>& IdentityRecord() const { return hk_.identity; }
    std::array<uint8_t, 16> EmulatorBlock() const;
    std::array<uint8_t, 16> PodBlock() const;
    bool FpgaConfigured() const { return configured_; }
    // Configurations that finished, and the bytes of the last one's image.
    size_t FpgaLoads() const { return fpgaLoads_; }
    const std::vector<uint8_t>& LastFpgaImage() const { return lastFpgaImage_; }
    // Monitor loads (a group stored at 0x2000 starts one) and the bytes the current one stored.
    size_t MonitorLoads() const { return hk_.monitorLoads; }
    std::vector<uint8_t> MonitorProgram() const;
    bool MonitorMatches() const;
    const std::vector<RqJtagEvent>& JtagEvents() const { return events_; }
    uint16_t ControlWord(size_t i) const { return control_[i & 3]; }
    uint16_t StatusWord1() const;
    uint8_t RunFlagByte() const { return hk_.flag; }
    const std::vector<uint8_t>& RunFlagWrites() const { return hk_.flagWrites; }
    // (sub-operation, image) of every clock-chip command, and the last command-81 pair.
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& ClockWrites() const { return hk_.clockWrites; }
    std::pair<uint8_t, uint8_t> OscillatorRange() const { return oscillator_; }
    const std::array<uint8_t, 256>& ChipConfiguration() const { return chipConfig_; }
    size_t ConfigurationReloads() const { return reloads_; }
    uint8_t MapByte(uint16_t address) const { return map_[address]; }
    // The emulated CPU.
    bool Running() const { return running_; }
    mcs51::Core& Cpu() { return *core_; }
    uint8_t Iram(uint8_t address) const;
    uint8_t Xdata(uint16_t address) const;
    uint8_t Code(uint16_t address) const;
    // The true registers of the stopped CPU (the monitor's saved ones where it saved them).
    mcs51::Registers TrueRegisters() const;
    uint8_t TrueIram(uint8_t address) const;
    // Malformed or unexpected requests.
    const std::vector<std::string>& Faults() const { return faults_; }

private:
    struct Bus;
    struct Saved;
    // A step of the configuration sequence; data left out is not compared.
    struct ExpectedStep {
        RqJtagEvent::Kind kind;
        uint32_t value;
        std::optional<std::vector<uint8_t>> data;
        bool anyImage = false;  // the image's own step: any of the candidates
    };
    void Fault(const std::string& text) { faults_.push_back(text); }
    // 8051 side
    // Map bytes, and the breakpoints they make (value 4).
    void SetMap(uint16_t address, uint32_t count, uint8_t value);
    void Stop(bool late);
    void Resume();
    void RunSlice();
    std::vector<uint8_t> SnapshotBytes() const;
    void TakeSnapshot(const uint8_t* bytes);
    // FPGA side
    void JtagEvent(RqJtagEvent event);
    void Slice(const uint8_t* request);
    void CheckConfigured();
    uint8_t IrLength() const;
    void ShiftIR(uint8_t length, uint8_t instruction);
    void ShiftDR(uint32_t bits, const uint8_t* data, bool capture, uint8_t* reply);
    uint16_t StatusWord2();
    void BuildFormSteps();

    RqSetup setup_;
    EmulatorHousekeeping hk_;
    std::optional<uint8_t> usbMonitorVersion_;
    std::array<uint16_t, 4> control_{};
    std::pair<uint8_t, uint8_t> oscillator_{0, 0};
    std::array<uint8_t, 256> chipConfig_{};
    size_t reloads_ = 0;
    uint32_t clockReads_ = 0;

    std::vector<uint8_t> monitorImage_;

    // FPGA
    std::vector<uint8_t> fpgaImage_;
    std::vector<std::vector<uint8_t>> candidates_;
    std::vector<ExpectedStep> formSteps_;  // the whole sequence of the FPGA's form
    bool configured_ = false;
    size_t fpgaLoads_ = 0;
    std::vector<uint8_t> lastFpgaImage_;
    uint8_t ir_ = 0xFF;
    bool secondPath_ = false;
    std::vector<uint8_t> stream_;
    bool streamOpen_ = false;
    std::vector<uint8_t> rows_;
    std::vector<RqJtagEvent> events_;

    // the emulated CPU
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<mcs51::Core> core_;
    std::unique_ptr<Saved> saved_;
    mcs51::BreakpointSet breakpoints_;
    std::vector<uint8_t> map_;
    std::atomic<bool> running_{false};  // read by a host's stop thread
    bool resuming_ = false;             // the next slice is the first of a go
    uint8_t reportedLate_ = 0;          // the snapshot's PC is the stop's plus this (until written)

    std::vector<std::string> faults_;
};

}  // namespace sim
