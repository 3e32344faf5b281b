#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"

#include <vector>

#include "ui/Dialogs.h"

namespace mcs51 {

uint32_t Mcs51ProbeDriver::MemAcc(uint32_t code, uint8_t* buffer, tslink::TAgMemAccRecord& record, uint32_t length) {
    probeEngine_.HaltFreeRun();
    const uint32_t result = Mcs51Driver::MemAcc(code, buffer, record, length);
    // (A download's writes, code 3, are the records the flash download programs afterwards.)
    const bool codeWrite = code == kMemWrite && SpaceOf(record.address) == spCode;
    if (result != tslink::kAgOk || !codeWrite || !buffer || length == 0) return result;
    // An answered write served every byte: the range lies inside the 64 KB of code.
    const uint32_t offset = record.address & 0xFFFF;
    std::vector<uint8_t> held(length);
    const bool read = probeEngine_.ReadCodeBack(uint16_t(offset), length, held.data());
    const bool lost = Engine().CheckLinkLost();
    for (uint32_t i = 0; i < length; ++i) {
        if (read && !lost && held[i] == buffer[i]) continue;
        record.error = kCodeSpaceBits | (offset + i);
        return tslink::kAgWriteError;
    }
    return tslink::kAgOk;
}

Mcs51ProbeDriver::Mcs51ProbeDriver(Mcs51ProbeEngine& engine, SettingsUnit& settings, tslink::AgdiSeams seams,
                                   const Mcs51DriverParams& params, const tslink::ChipList& chips)
    : Mcs51Driver(engine, seams, params), probeEngine_(engine), settings_(settings) {
    InitDriverState(settings_, chips);
}

Mcs51ProbeDriver::~Mcs51ProbeDriver() = default;

int32_t Mcs51ProbeDriver::DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    // Without a setup form nothing is exchanged: the record is taken as it stands.
    tslink::PlainSetup<TDriverSettings> plain;
    return DllUv3CapImpl(code, block, settings_, tslink::DialogOrPlain(setupDialog_ ? setupDialog_() : nullptr, plain),
                         tslink::SetupBoxesOf(Messages()),
                         [this](const std::string& text) { ui::ErrorBox(Ui(), text); });
}

}  // namespace mcs51
