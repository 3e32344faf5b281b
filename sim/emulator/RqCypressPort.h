// The RQ emulator built around an FX2, at the CyUSB seam: the FX2 and its firmware loader are the
// probe simulator's; once the FX2 runs one of the monitor firmware images this port knows, the
// device's hardware id reads product 0x0867 release 0x0004 and its bulk transfers reach the RQ
// model: 64-byte packets as emulator commands, shorter or longer requests as the monitor's JTAG
// primitives. The transfer headers must be the emulator variant's (zero-filled, the endpoint
// only). Every bulk exchange is recorded. Safe to use from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CyUsbPort.h"
#include "sim/ProbeSim.h"
#include "sim/emulator/RqModel.h"

namespace sim {

// The hardware ids the FX2 shows before and after its monitor firmware runs.
extern const char kRqBootHardwareId[];
extern const char kRqMonitorHardwareId[];

struct RqCypressTraceEntry {
    bool write;                 // endpoint 0x02 (else 0x86)
    std::vector<uint8_t> data;  // the request, or the reply delivered
    bool ok;
};

class RqCypressPort : public platform::CyUsbPort {
public:
    RqCypressPort(ProbeSimulator& fx2, RqModel& model);

    // A monitor firmware image the FX2 runs, and the monitor version its identify answers.
    void AcceptMonitorFirmware(std::vector<uint8_t> image, uint8_t version);
    // As if the monitor of that version already ran.
    void SetMonitorRunning(uint8_t version);
    // Control call n (1 = the first through this port since construction or ResetRecord) fails.
    void FailControlCallAt(size_t n);
    // The hardware id cannot be read, or reads as this text.
    void SetHardwareId(std::optional<std::string> text);

    // --- the CyUSB seam
    platform::FindResult FindFirstInterface(const platform::Guid& classGuid, std::string& path) override;
    platform::DeviceHandle Open(const std::string& path) override;
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override;
    void Close(platform::DeviceHandle h) override;
    std::string LastErrorText() override;
    std::string HardwareId(const platform::Guid& classGuid) override;

    // --- observation
    bool MonitorRunning() const;
    // The record of the bulk pipes: the last kDefaultTraceLimit entries unless SetTraceLimit says
    // otherwise.
    std::vector<RqCypressTraceEntry> Trace() const;
    // The requests written, in order, as far as the record keeps them.
    std::vector<std::vector<uint8_t>> Requests() const;
    void SetTraceLimit(size_t entries);
    // Entries made since construction or ResetRecord, kept or dropped.
    size_t TraceEntriesMade() const;
    // Requests the emulator took, each answered by one reply: the round trips since construction
    // or ResetRecord.
    size_t RoundTrips() const;
    size_t ControlCalls() const;
    size_t HardwareIdReads() const;
    std::vector<std::string> Faults() const;
    void ResetRecord();

private:
    bool Bulk(const uint8_t* header, void* out, uint32_t outLength, uint32_t& returned);

    mutable std::mutex mutex_;
    ProbeSimulator& fx2_;
    RqModel& model_;
    std::vector<std::pair<std::vector<uint8_t>, uint8_t>> firmware_;
    bool monitorRunning_ = false;
    std::optional<std::optional<std::string>> hardwareId_;
    std::set<size_t> failAt_;
    std::set<platform::DeviceHandle> handles_;
    std::optional<std::vector<uint8_t>> pending_;
    std::string lastError_;
    TraceRing<RqCypressTraceEntry> trace_;
    std::vector<std::string> faults_;
    size_t calls_ = 0;
    size_t roundTrips_ = 0;
    size_t idReads_ = 0;
};

}  // namespace sim
