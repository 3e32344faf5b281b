// The simulated probe at the CyUSB seam: the FX2 firmware loader, the probe's own commands 0 to
// 16 and, for every command from 32 up, the attached target model. It decodes the 38-byte
// transfer header of each control call exactly, rejects anything else, records every exchange
// and injects the faults the tests need. Safe to use from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CyUsbPort.h"
#include "sim/ProbeFirmware.h"
#include "sim/TargetModel.h"

namespace sim {

struct ProbeTraceEntry {
    enum class Kind { BulkWrite, BulkRead, FirmwareLoad, Rejected };
    Kind kind;
    uint16_t value;             // firmware load: the FX2 address
    std::vector<uint8_t> data;  // request, reply or firmware bytes
    bool ok;                    // the control call succeeded
};

class ProbeSimulator : public platform::CyUsbPort {
public:
    static constexpr const char* kDevicePath = "\\\\?\\usb#vid_0471&pid_0867#tessel#{ae18aa60-7f6a-11d4-97dd-00010229b959}";

    ProbeSimulator();

    // The target behind the probe's JTAG port (commands 16 and 32 up); nullptr: nothing attached.
    void attach(TargetModel* target);

    // --- the CyUSB seam
    platform::FindResult FindFirstInterface(const platform::Guid& classGuid, std::string& path) override;
    platform::DeviceHandle Open(const std::string& path) override;
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength,
                   void* out, uint32_t outLength, uint32_t& returned) override;
    void Close(platform::DeviceHandle h) override;
    std::string LastErrorText() override;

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
    // The class lists the interface but its detail cannot be read.
    void SetDetailFails(bool fails);
    // The path is found but opening it gives an invalid handle.
    void SetOpenFails(bool fails);
    // The control call with this number (1 = the first since construction or ResetRecord) fails.
    void FailExchangeAt(size_t exchange);
    // The next reply to this command is delta bytes longer (positive) or shorter (negative).
    void AdjustNextReply(uint8_t command, int delta);
    // The raw word the probe answers to command 16 instead of the target's IDCODE.
    void SetIdcodeReply(std::optional<uint32_t> raw);

    // --- observation
    std::vector<ProbeTraceEntry> Trace() const;
    // The payload of every bulk write, in order.
    std::vector<std::vector<uint8_t>> Requests() const;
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

private:
    bool Fail(const std::string& error);
    void Fault(const std::string& text);
    bool BulkTransfer(const uint8_t* header, void* out, uint32_t outLength, uint32_t& returned);
    bool FirmwareLoad(const uint8_t* block, uint32_t inLength, const void* out, uint32_t outLength,
                      uint32_t& returned);
    std::optional<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& request);
    std::optional<std::vector<uint8_t>> ProbeRegisterCode(uint8_t code);
    std::vector<uint8_t> Shift(uint8_t command, const std::vector<uint8_t>& request);

    mutable std::mutex mutex_;
    TargetModel* target_ = nullptr;

    // device
    bool present_ = true;
    bool detailFails_ = false;
    bool openFails_ = false;
    std::set<platform::DeviceHandle> handles_;
    platform::DeviceHandle nextHandle_ = 0x100;
    std::string lastError_;

    // FX2
    bool cpuHeld_ = false;
    bool firmwareRunning_ = false;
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
    std::vector<ProbeTraceEntry> trace_;
    std::vector<std::string> faults_;
    size_t overlaps_ = 0;
    size_t finds_ = 0, opens_ = 0, closes_ = 0, calls_ = 0;
};

}  // namespace sim
