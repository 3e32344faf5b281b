// A simple ARM7 target behind the simulated probe: a register file, a halt status that follows a
// script of polls, EmbeddedICE registers and sparse memory. It answers commands 33 to 46 exactly
// as the probe's ARM7 firmware lays them out, so the command layer's encodings are checked
// end to end (what command 37 writes, command 36 reads back).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/TargetModel.h"

namespace sim {

class ScriptedArm7 : public TargetModel {
public:
    // The core words in the order command 36 sends them.
    enum Word : size_t {
        R0 = 0, PC = 1, CPSR = 2, R1 = 3,  // R1 + n - 1 = rn for n in 1..14
        SPSR_FIQ = 17, R8_FIQ = 18,        // R8_FIQ + n - 8 = rn_fiq
        SPSR_IRQ = 25, R13_IRQ, R14_IRQ,
        SPSR_SVC = 28, R13_SVC, R14_SVC,
        SPSR_ABT = 31, R13_ABT, R14_ABT,
        SPSR_UND = 34, R13_UND, R14_UND,
        kWords = 37,
    };

    explicit ScriptedArm7(std::optional<uint32_t> idcode = 0x4F1F0F0Fu);

    std::optional<uint32_t> Idcode() const override { return idcode_; }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override;

    // Core state: word values as the core holds them (pc without the debug-entry offset).
    uint32_t CoreWord(Word w) const { return words_[w]; }
    void SetCoreWord(Word w, uint32_t v) { words_[w] = v; }
    uint32_t Reg(unsigned n) const;  // r0 to r14 of the current view, 15 = pc
    void SetReg(unsigned n, uint32_t v);
    bool Thumb() const { return thumb_; }
    void SetThumb(bool thumb) { thumb_ = thumb; }
    bool Halted() const { return halted_; }
    void SetHalted(bool halted) { halted_ = halted; }
    // After a start, the core reports running for this many halt-status polls, then halts at
    // haltPc (in debug state); a negative count: it runs until a halt request.
    void SetRunScript(int pollsUntilHalt, uint32_t haltPc);

    uint32_t IceRegister(unsigned n) const { return ice_[n & 0x1F]; }
    const std::array<uint32_t, 13>& Watchpoints() const { return watchpoints_; }
    uint32_t LastResetMode() const { return resetMode_; }

    uint8_t Memory(uint32_t address) const;
    void SetMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    size_t CommandCount(uint8_t code) const;
    // Malformed requests and non-zero padding bytes of command 46.
    const std::vector<std::string>& Faults() const { return faults_; }

private:
    std::optional<std::vector<uint8_t>> Malformed(uint8_t code, size_t length);

    std::optional<uint32_t> idcode_;
    std::array<uint32_t, kWords> words_{};
    bool thumb_ = false;
    bool halted_ = true;
    bool running_ = false;
    int pollsUntilHalt_ = 0;
    int pollsLeft_ = 0;
    uint32_t haltPc_ = 0;
    std::array<uint32_t, 32> ice_{};
    std::array<uint32_t, 13> watchpoints_{};
    uint32_t resetMode_ = 0;
    std::map<uint32_t, uint8_t> memory_;
    std::map<uint8_t, size_t> counts_;
    std::vector<std::string> faults_;
};

}  // namespace sim
