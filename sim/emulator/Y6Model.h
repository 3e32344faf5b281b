// The Y6 ARM emulator behind the simulated pipes: its parameter store, identity and information
// blocks, voltage samples, status and flag bytes, the clock chip writes, the program memory that
// commands 17 and 18 fill (compared with the driver's monitor), a logic device behind the JTAG
// commands that is configured only by the whole image of its form, and the ARM debug commands 65
// to 80 carried out as the probe's 33 to 46 on an attached target (the simulated ARM7 board).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/TargetModel.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Housekeeping.h"

namespace sim {

// The logic device the emulator carries.
enum class LogicKind {
    A,   // IDCODE 0xDD200802, answers on its second path only; form A
    B1,  // 0x93C06120; form B
    B2,  // 0x93006180; form B
    X,   // another device: never configured
};

// What the parameter store and program memory hold at power-up.
enum class MonitorState {
    Current,  // the driver's monitor, record valid (version 1.16)
    Stale,    // another monitor under another name, record valid
    Torn,     // a load cut short: the record's marker cleared, the rest of it there
    Minor15,  // the driver's monitor under version 1.15
};

struct Y6Setup {
    LogicKind logic = LogicKind::B1;
    bool configured = true;  // the logic device holds its configuration and the identity names it
    MonitorState monitor = MonitorState::Current;
    uint32_t serial = 0x004E0007;  // model 1, 2006, month 12, number 7
    uint32_t pod = 0x0051802A;     // POD model 1, 2007, month 3, number 42
    uint16_t volt = 512;           // the target-voltage sample (second word of command 8)
};

constexpr uint32_t kOtherLogicIdcode = 0x41234093;

// The images delivered with the emulator's driver, which the emulator compares with what it is
// sent: the monitor program with its name, and the two logic configurations.
struct Y6Images {
    const uint8_t* monitor;
    size_t monitorSize;
    std::string monitorName;
    const uint8_t* logicA;
    size_t logicASize;
    const uint8_t* logicB;
    size_t logicBSize;
};
// The images in data/y6.
Y6Images DeliveredY6Images();

// What the Y6 emulator's side fixes: the monitor version its current monitor carries, the names
// of its two logic configurations in the identity record, the core-state image of command 69
// (the probe's code-37 request: the code byte and 51 words), and the word mask that the memory
// commands 77 and 78 must carry (bits 1 to the word count set).
constexpr uint8_t kY6MonitorMajor = 1;
constexpr uint8_t kY6MonitorMinor = 16;
constexpr const char* kY6LogicNameA = "Y6AADPARM";
constexpr const char* kY6LogicNameB = "Y6ADPARM";
constexpr size_t kY6CoreStateImageSize = 205;
uint16_t Y6WordMask(uint32_t words);

class Y6Model : public EmulatorModel {
public:
    explicit Y6Model(const Y6Setup& setup = {}, Y6Images images = DeliveredY6Images());

    // The target behind the emulator's JTAG port; nullptr: none (no IDCODE, zero replies).
    void Attach(TargetModel* target) { target_ = target; }

    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request) override;

    // --- set-up
    void SetParameter(uint16_t position, uint8_t value) { hk_.parameters[position] = value; }
    void SetStatusWords(uint16_t word1, uint16_t word2);
    void SetVoltageSample(uint16_t sample) { setup_.volt = sample; }
    // The logic device confirms a configuration only when this is on (on by default).
    void SetAcceptConfiguration(bool on) { acceptConfiguration_ = on; }

    // --- observation
    const Y6Setup& Setup() const { return setup_; }
    uint32_t LogicIdcode() const;
    uint8_t Parameter(uint16_t position) const { return hk_.parameters[position]; }
    bool LogicIsConfigured() const { return configured_; }
    const std::array<uint8_t, 32>& Identity() const { return hk_.identity; }
    // Program memory from 0x2000 holds the driver's monitor as the wire carries it (the image less
    // its last byte).
    bool MonitorLoaded() const;
    // (address, bytes) of every group that command 18 stored.
    const std::vector<std::pair<uint16_t, uint32_t>>& GroupStores() const { return hk_.groupStores; }
    // (selector, image) of every clock-chip write.
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& ClockWrites() const { return hk_.clockWrites; }
    // Every value written to the flag byte (operation 2).
    const std::vector<uint8_t>& FlagWrites() const { return hk_.flagWrites; }
    uint8_t FlagByte() const { return hk_.flag; }
    // Logic pieces (command 36) received, and those of the last complete stream.
    size_t LogicPieces() const { return pieces_; }
    size_t LastStreamBytes() const { return lastStream_; }
    // Malformed requests: unknown commands, counts or masks out of range, a target that refused.
    const std::vector<std::string>& Faults() const { return faults_; }

private:
    void Fault(const std::string& text) { faults_.push_back(text); }
    void Logic(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
    void Piece(const uint8_t* request);
    void StreamEnded();
    // One probe command on the target; an empty reply when there is none or it refused.
    std::vector<uint8_t> Probe(std::vector<uint8_t> request);
    void Arm(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
    const uint8_t* WireImage(size_t& length) const;

    Y6Setup setup_;
    Y6Images images_;
    TargetModel* target_ = nullptr;
    EmulatorHousekeeping hk_;
    uint16_t status1_ = 0x0000;
    uint16_t status2_ = 0x0010;

    // logic device
    bool configured_ = false;
    bool acceptConfiguration_ = true;
    uint8_t ir_ = 0xFF;
    bool idPath_ = false;       // the A device's second path (selector 10, value 6)
    bool programming_ = false;  // between selector 10 values 2 and 4 (form A)
    size_t sequences_ = 0;      // form-B configuration writes seen in order
    std::vector<uint8_t> stream_;
    bool streamOpen_ = false;
    bool streamDone_ = false;
    size_t pieces_ = 0;
    size_t lastStream_ = 0;

    // ARM core-state transfers
    std::array<uint8_t, 160> coreState_{};
    std::array<uint8_t, 206> coreImage_{};

    std::vector<std::string> faults_;
};

}  // namespace sim
