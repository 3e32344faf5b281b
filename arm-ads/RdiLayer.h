// The RDI layer of the ADS drivers: what the host reaches through the WinRDI_ exports and the
// procedure vector. Every slot checks the link, turns the host's arguments into calls of the ARM
// engine (ARM_DLL) and the settings, and answers an RDI result. The layer also owns the point
// table, the host interface through which console lines reach the host, and the host's yield
// routine. It knows no probe: the driver gives it an ArmDll over its own debug port.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "arm-ads/ARM_DLL.h"
#include "arm-ads/RdiFlashDownload.h"
#include "arm-ads/RdiRecords.h"
#include "arm-ads/RdiSettings.h"
#include "platform/Console.h"
#include "platform/ToolConf.h"

namespace ads {

// What differs between the drivers that carry the layer.
struct RdiParams {
    const char* typeName = "Tessel";  // the vector's type name (at most 11 characters)
    uint16_t msgDescription = 200;
    uint16_t msgVersionLine = 201;
    uint16_t msgSupplierLine = 202;
};

constexpr size_t kPointSlots = 1001;
constexpr uint32_t kMaxPoints = 2;
constexpr size_t kConsoleLineLimit = 255;

// RDI info codes with a meaning of their own.
enum TRdiInfoCode : unsigned {
    kInfoTarget = 0,
    kInfoPoints = 1,
    kInfoStep = 2,
    kInfoByteSex = 22,
    kInfoDescription = 28,
    kInfoModules = 50,
    kInfoStop = 256,
    kInfoEndDownload = 2562,
    kInfoBeginDownload = 35329,
};

class RdiLayer : public platform::Console {
public:
    RdiLayer(ArmDll& arm, platform::ToolConf& toolConf, RdiParams params = {});

    // The vectors from the slots of the entry points (at load, and again by Valid_RDI_DLL).
    void FillRdiProcVectors(const TRDIProcVec& slots);
    const TRDIProcVec* AgentVector() const { return &agent_; }
    const TRDIProcVec* ModuleVector() const { return &module_; }

    // ---- Exports
    void SetVersion(int32_t version) { hostVersion_ = version; }
    [[nodiscard]] int32_t Info(unsigned code, RdiInfoWord* out1, RdiInfoWord* out2);
    const char* Description();
    void RegisterYield(RdiYieldProc yield, void* argument);

    // ---- Slots
    [[nodiscard]] int OpenAgent(RdiAgentHandle* agent, unsigned type, RdiConfigHandle config,
                                const TRdiHostInterface* host, void* debugState);
    [[nodiscard]] int Open(RdiModuleHandle module, unsigned type, RdiConfigHandle config, const TRdiHostInterface* host,
                           void* debugState);
    [[nodiscard]] int Read(ARMword source, void* dest, unsigned* nbytes, unsigned access);
    [[nodiscard]] int Write(const void* source, ARMword dest, unsigned* nbytes, unsigned access);
    [[nodiscard]] int CpuRead(unsigned mode, ARMword mask, ARMword* state);
    [[nodiscard]] int CpuWrite(unsigned mode, ARMword mask, const ARMword* state);
    [[nodiscard]] int SetBreak(RdiModuleHandle module, ARMword address, unsigned type, ARMword bound, void* thread,
                               RdiPointHandle* handle);
    [[nodiscard]] int ClearBreak(RdiPointHandle handle);
    [[nodiscard]] int Execute();
    [[nodiscard]] int Step();
    [[nodiscard]] int SlotInfo(unsigned code, RdiInfoWord* arg1, RdiInfoWord* arg2);
    const void* Names();
    int ErrMess(char* buffer, int length, int error);

    // ---- Console (platform::Console): one line to the host's debug-print routine; nothing before
    // the host interface is known.
    void OutputLine(const std::string& utf8) override;

    // ---- Point table
    void ClearPointTable();
    [[nodiscard]] int AddPoint(RdiModuleHandle module, uint32_t address, uint32_t type, uint32_t bound, void* thread,
                               RdiPointHandle* handle);
    [[nodiscard]] int RemovePoint(RdiPointHandle handle);
    const TRdiPoint& Point(size_t index) const { return points_[index]; }
    uint32_t PointCount() const { return pointCount_; }

    int32_t RequestedByteSex() const { return requestedByteSex_; }
    RdiConfigHandle ConfigHandle() const { return config_; }
    ArmDll& Arm() { return arm_; }
    RdiSettingsStore& Store() { return store_; }
    // The address a verify failed at (the "%H" of message 701).
    void SetVerifyFailure(uint32_t address) { verifyFailure_ = address; }
    // The flash download the write slot and info 35329 and 2562 hand to (none: plain writes).
    void SetDownload(RdiFlashDownload* download) { download_ = download; }

private:
    // utf8 in the host's code page, cut to at most limit bytes on a character boundary.
    std::string AnsiCut(const std::string& utf8, size_t limit) const;
    // The link check of a slot that reaches the target: a core a reset and run left running is
    // halted first (the host sees where it is, and nothing the driver kept is written back).
    [[nodiscard]] int LinkStatusHalted();
    [[nodiscard]] int ByteSexAndAccess(unsigned access);
    // 240 or 241 for the configured byte order.
    int ConfiguredByteSex() const;
    // Steps 7 and 8 of the open calls.
    [[nodiscard]] int FinishOpen(unsigned type);
    [[nodiscard]] int Run(bool step);
    // The write slot's work (Write tells the download how it ended).
    [[nodiscard]] int WriteBytes(const void* source, ARMword dest, unsigned* nbytes, unsigned access);
    // The read-back of a write (the cache takes the target's bytes): 0, or 701 with the first
    // differing address; download: a RAM download's verify (the reserved vector skipped, a
    // difference ends the download). A read-back that fails leaves none of the range cached.
    [[nodiscard]] int VerifyWrite(uint32_t address, const uint8_t* bytes, uint32_t count, bool download);

    ArmDll& arm_;
    TDriverSettings& settings_;
    RdiSettingsStore store_;
    RdiParams params_;
    TRDIProcVec agent_{};
    TRDIProcVec module_{};

    int32_t hostVersion_ = 0;
    RdiYieldProc yield_ = nullptr;
    void* yieldArgument_ = nullptr;
    void* debugState_ = nullptr;
    RdiModuleHandle moduleHandle_ = nullptr;
    RdiConfigHandle config_ = nullptr;
    const TRdiHostInterface* host_ = nullptr;
    RdiAgentHandle agentHandle_ = nullptr;
    int32_t requestedByteSex_ = 0;
    uint32_t verifyFailure_ = 0;
    RdiFlashDownload* download_ = nullptr;

    std::array<TRdiPoint, kPointSlots> points_{};
    uint32_t pointCount_ = 0;

    std::array<uint8_t, ArmDll::kStagingSize> staging_{};
    std::array<uint8_t, ArmDll::kStagingSize> readBack_{};
    char description_[256] = {};
    char processorName_[kProcessorNameLimit + 1] = {};
    TRdiTargetDescription target_{};
    uint32_t emptyNames_[2] = {};
};

}  // namespace ads
