// The uVision face of the 8051 probe drivers (TS_XC800, TS_LPC950): the 8051 face over a probe
// engine, with the probe settings record the option string fills, the chip list of the setup
// dialog and the setup exports (DllUv3Cap with the driver's setup dialog, EnumUv351).
#pragma once
#include <cstdint>
#include <functional>

#include "link/agdi/AgdiHost.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51/uvision/Mcs51Driver.h"

namespace mcs51 {

// A driver's settings and its family's engine over them, made before the host layer that uses
// them (the driver's first base).
template <class Engine, class EngineSeams>
struct EngineParts {
    explicit EngineParts(EngineSeams seams) : engine(seams, settings.settings) {}
    SettingsUnit settings;
    Engine engine;
};

class Mcs51ProbeDriver : public Mcs51Driver {
public:
    // chips: the chip list of the setup dialog (the driver's families).
    Mcs51ProbeDriver(Mcs51ProbeEngine& engine, SettingsUnit& settings, tslink::AgdiSeams seams,
                     const Mcs51DriverParams& params, const tslink::ChipList& chips);
    ~Mcs51ProbeDriver() override;

    int32_t DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block);
    int32_t EnumUv351(tslink::TUvOptionsBlock* block, uint32_t code) { return EnumUv351Impl(block, code, settings_); }

    SettingsUnit& Settings() { return settings_; }
    // The setup dialog of DllUv3Cap (without one the record is taken as it stands).
    void SetSetupDialog(std::function<tslink::SetupDialogPort<TDriverSettings>*()> setupDialog) {
        setupDialog_ = std::move(setupDialog);
    }

protected:
    // A core left running by the flash download's reset and run is halted before the next memory
    // or register access, the pc the host asks for, and the next download (under uVision every
    // access halts it first): nothing is answered from a running core.
    // Code is flash, which only the flash download programs: a plain code write (code 2) is read
    // back, and one the target did not take answers a write error at its first byte the target
    // does not hold.
    uint32_t MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) override;
    uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value) override {
        probeEngine_.HaltFreeRun();
        return Mcs51Driver::RegAcc(code, number, value);
    }
    uint32_t ReadPcForHost() override {
        probeEngine_.HaltFreeRun();
        return Mcs51Driver::ReadPcForHost();
    }
    uint32_t HandOver(uint32_t code, void* argument) override {
        probeEngine_.HaltFreeRun();
        return Mcs51Driver::HandOver(code, argument);
    }

private:
    Mcs51ProbeEngine& probeEngine_;
    SettingsUnit& settings_;
    std::function<tslink::SetupDialogPort<TDriverSettings>*()> setupDialog_;
};

}  // namespace mcs51
