// The CPU option dialog of option kind 11 (the LPC flash POD): UCFG1 (CpuConfigBytes 0), the
// monitor's clock and CCU flags (byte 1), the boot vector and boot status (bytes 2 and 3; bytes 4
// to 7 are written as 0), the security bits of sectors 0 to 7 (bytes 8 to 15) and the timers that
// stop in the monitor (byte 16). Every handled click writes the bytes at once, so Cancel keeps
// what earlier clicks wrote.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "mcs51-emulator-uvision/CpuOptionForm.h"

namespace rq {

// UCFG1 bits 0 to 2 of an item of the oscillator group, and back.
uint8_t OscillatorCode(int item);
int OscillatorItem(uint8_t code);
// The boot vector as the edit shows it: "1EH", and a leading "0" from 0xA0 on ("0A0H").
std::string BootVectorText(uint8_t value);
// The edit's text as a boot vector: hexadecimal when it ends in "H" or "h" (the characters before
// it), decimal otherwise; characters that are not digits of the base are skipped; modulo 256.
uint8_t ParseBootVector(const std::string& text);

class TCPU_O0B : public CpuOptionForm {
public:
    static constexpr int kSectors = 8;
    static constexpr size_t kWorkSize = 64;
    explicit TCPU_O0B(OptionContext& context);

    const std::array<uint8_t, kWorkSize>& WorkingState() const { return work_; }

protected:
    void SetOptionCaptions() override;
    void LoadOptions() override;
    void StoreOptions() override;
    void Refresh() override;

private:
    std::array<uint8_t, kWorkSize> work_{};
};

}  // namespace rq
