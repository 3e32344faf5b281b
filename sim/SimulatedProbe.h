// The simulated probe itself, whichever kernel driver reaches it: its FX2, which takes a firmware
// image into its RAM while its CPU is held and starts it when released (only a known image
// answers, see ProbeFirmware.h); the probe's own commands 0 to 16 (version, information, probe
// registers and the voltage control, JTAG shifts, the logic configuration, the identity words,
// IDCODE); every command from 32 up handed to the attached target; the record of the wire and the
// injected faults.
//
// A USB front derives from it and decodes its kernel driver's control calls: ProbeSimulator
// (ProbeSim.h) the CyUSB driver's, EzusbProbeSimulator (EzusbProbeSim.h) the EZ-USB driver's.
// The fronts drive the probe through the protected members, under the probe's lock. Safe to use
// from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DeviceHandle.h"
#include "sim/ProbeFirmware.h"
#include "sim/TargetModel.h"
#include "sim/common/TraceRing.h"

namespace sim {

struct ProbeTraceEntry {
    enum class Kind { BulkWrite, BulkRead, FirmwareLoad, Rejected, Descriptor };
    Kind kind;
    uint16_t value;             // firmware load: the FX2 address (0xE600: the CPU control register)
    std::vector<uint8_t> data;  // request, reply, firmware bytes or device descriptor
    bool ok;                    // the control call succeeded
};

class SimulatedProbe {
public:
    SimulatedProbe(const SimulatedProbe&) = delete;
    SimulatedProbe& operator=(const SimulatedProbe&) = delete;

    // The target behind the probe's JTAG port (commands 16 and 32 up); nullptr: nothing attached.
    void attach(TargetModel* target);

    // --- probe set-up
    // The version command 0 answers, whatever firmware runs (by default the running image's).
    void SetVersion(uint32_t version24);
    void SetIdentityWords(uint32_t word1, uint32_t word2);
    // The voltage code and automatic mode the probe holds before the connect.
    void HoldVoltage(uint8_t code, bool autoMode);
    // The byte the probe measures for the target voltage (255: 4.75 V or more).
    void SetTargetVoltageByte(uint8_t value);
    // The firmware images the probe accepts: by default KnownProbeFirmware(). AddFirmware adds
    // one (or replaces the row with the same firmware bytes); SetExpectedFirmware makes this image
    // the only one, with the logic and version of the image the probe runs now; SetExpectedLogic
    // changes the logic image the running firmware expects.
    void AddFirmware(ProbeFirmware firmware);
    void SetExpectedFirmware(std::vector<uint8_t> image);
    void SetExpectedLogic(std::vector<uint8_t> image);
    // Starts the probe as if its firmware were already running (no download needed): the image
    // that ran last, at first the first known one.
    void SetFirmwareRunning(bool running);

    // --- fault injection
    void SetDevicePresent(bool present);
    // The control call with this number (1 = the first since construction or ResetRecord) fails.
    void FailExchangeAt(size_t exchange);
    // The next reply to this command is delta bytes longer (positive) or shorter (negative).
    void AdjustNextReply(uint8_t command, int delta);
    // The raw word the probe answers to command 16 instead of the target's IDCODE.
    void SetIdcodeReply(std::optional<uint32_t> raw);

    // --- observation
    // The record of the wire: the last kDefaultTraceLimit entries unless SetTraceLimit says
    // otherwise (the counters below count everything).
    std::vector<ProbeTraceEntry> Trace() const;
    // The payload of every bulk write the record keeps, in order.
    std::vector<std::vector<uint8_t>> Requests() const;
    void SetTraceLimit(size_t entries);
    // Entries made since construction or ResetRecord, kept or dropped.
    size_t TraceEntriesMade() const;
    // Requests the probe took (bulk writes that succeeded), each answered by one reply: the
    // round trips since construction or ResetRecord.
    size_t RoundTrips() const;
    size_t Finds() const;
    size_t Opens() const;
    size_t Closes() const;
    size_t ControlCalls() const;
    size_t OpenHandles() const;
    // Protocol faults seen: rejected control calls, unknown handles, malformed requests, a write
    // that arrived before the previous reply was read.
    std::vector<std::string> Faults() const;
    size_t OverlapFaults() const;
    bool CpuHeld() const;
    bool FirmwareRunning() const;
    std::vector<uint8_t> LoadedFirmware() const;
    uint8_t HeldVoltageCode() const;
    bool HeldAutoVoltage() const;
    uint8_t ProbeRegister(uint8_t reg) const;
    size_t LogicBlocks() const;
    bool LogicMatches() const;
    uint32_t IdleClocks() const;
    // Clears the trace, counters, faults and pending exchange failures; exchanges count from 1 again.
    void ResetRecord();

protected:
    SimulatedProbe();
    ~SimulatedProbe() = default;

    // Everything below is called with mutex_ held.
    // Keeps the error text of a failed call; returns false.
    bool Fail(const std::string& error);
    void Fault(const std::string& text);
    void Record(ProbeTraceEntry::Kind kind, uint16_t value, std::vector<uint8_t> data, bool ok);
    // A rejected control call: fault, trace entry and the failure.
    bool Reject(const std::string& fault, uint16_t value = 0);
    void CountFind() { ++finds_; }
    // An open, counted: a new handle when the front accepts it, else kInvalidDeviceHandle with the
    // system's text for a missing file.
    platform::DeviceHandle OpenHandle(bool accepted);
    void CloseHandle(platform::DeviceHandle h);
    // Counts a control call and answers whether it may go on: false (the call failed, recorded)
    // for a handle that is not open or an exchange set to fail.
    bool BeginControlCall(platform::DeviceHandle h);

    // The FX2: a write of the CPU control register (bit 0 set holds the CPU and empties its RAM;
    // clear releases it and starts what was loaded). Returns true when a release started a known
    // firmware.
    bool WriteCpuControl(uint8_t value);
    // Loads bytes into the FX2's RAM; false when they do not fit.
    bool LoadRam(uint32_t address, const uint8_t* data, size_t length);
    static constexpr size_t kRamSize = 0x4000;

    // The probe's bulk pipes: a request in (answered into the pending reply), the reply out.
    // Both fail (recorded) while no firmware runs.
    bool BulkWrite(const uint8_t* data, uint32_t length, uint32_t& returned);
    bool BulkRead(uint8_t* buffer, uint32_t room, uint32_t& returned);

    bool present_ = true;
    bool firmwareRunning_ = false;
    std::string lastError_;
    mutable std::mutex mutex_;

private:
    std::optional<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& request);
    std::optional<std::vector<uint8_t>> ProbeRegisterCode(uint8_t code);
    std::vector<uint8_t> Shift(uint8_t command, const std::vector<uint8_t>& request);

    TargetModel* target_ = nullptr;
    std::set<platform::DeviceHandle> handles_;
    platform::DeviceHandle nextHandle_ = 0x100;

    // FX2
    bool cpuHeld_ = false;
    std::vector<uint8_t> ram_;
    size_t ramHighWater_ = 0;
    std::vector<uint8_t> loaded_;
    std::vector<ProbeFirmware> known_;
    size_t active_ = 0;  // the known image that runs (or ran last)

    // probe
    std::optional<uint32_t> version_;
    uint32_t idWord1_ = 0x07C31042;
    uint32_t idWord2_ = 0x00000001;
    uint8_t heldVoltage_ = 183;
    bool heldAuto_ = false;
    uint8_t targetVoltage_ = 177;
    uint8_t latch_ = 0;
    int armed_ = 0;  // 1 voltage, 2 automatic mode
    bool writeEnabled_ = false;
    uint8_t measured_ = 0;
    uint8_t registers_[256] = {};
    uint8_t ir_ = 0xFF;
    uint32_t idleClocks_ = 0;
    size_t logicBlocks_ = 0;
    bool logicMatches_ = true;
    std::optional<uint32_t> idcodeReply_;
    std::optional<std::vector<uint8_t>> pendingReply_;

    // faults and record
    std::set<size_t> failAt_;
    std::map<uint8_t, int> adjustNext_;
    TraceRing<ProbeTraceEntry> trace_;
    std::vector<std::string> faults_;
    size_t overlaps_ = 0;
    size_t finds_ = 0, opens_ = 0, closes_ = 0, calls_ = 0, roundTrips_ = 0;
};

}  // namespace sim
