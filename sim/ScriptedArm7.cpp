/*
 * Answers the ARM7 target commands that reach HandleCommand, checking each request's exact length
 * and recording a malformed one in faults_ instead of answering it. Core words live in words_ in
 * command 36's order; command 37 writes them and command 36 reads them back, each with its own
 * handling of Thumb state and the program counter. Halting follows a script: command 39 starts the
 * countdown set by SetRunScript and each command 38 poll spends one step of it. Memory is a sparse
 * byte map in which unwritten addresses read as zero.
 */
#include "sim/ScriptedArm7.h"
#include "link/common/LittleEndian.h"

namespace sim {

namespace {
constexpr uint32_t kCpsrThumb = 0x20;
constexpr uint8_t kStatusThumb = 0x10;
constexpr uint8_t kAck = 0x81;
}  // namespace

ScriptedArm7::ScriptedArm7(std::optional<uint32_t> idcode) : idcode_(idcode) {
    // The same CPSR value command 35 restores on reset.
    words_[CPSR] = 0xD3;
}

uint32_t ScriptedArm7::Reg(unsigned n) const {
    if (n == 0) return words_[R0];
    if (n == 15) return words_[PC];
    // r1 to r14 sit contiguously from R1: n = 13 maps to word 3 + 12 = 15.
    return words_[R1 + n - 1];
}

void ScriptedArm7::SetReg(unsigned n, uint32_t v) {
    if (n == 0) words_[R0] = v;
    else if (n == 15) words_[PC] = v;
    else words_[R1 + n - 1] = v;
}

void ScriptedArm7::SetRunScript(int pollsUntilHalt, uint32_t haltPc) {
    pollsUntilHalt_ = pollsUntilHalt;
    haltPc_ = haltPc;
}

uint8_t ScriptedArm7::Memory(uint32_t address) const {
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

void ScriptedArm7::SetMemory(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) memory_[address + static_cast<uint32_t>(i)] = bytes[i];
}

size_t ScriptedArm7::CommandCount(uint8_t code) const {
    auto it = counts_.find(code);
    return it == counts_.end() ? 0 : it->second;
}

std::optional<std::vector<uint8_t>> ScriptedArm7::Malformed(uint8_t code, size_t length) {
    faults_.push_back("malformed command " + std::to_string(code) + " of " + std::to_string(length) + " bytes");
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ScriptedArm7::HandleCommand(const uint8_t* req, size_t n) {
    uint8_t code = req[0];
    // Counted before the switch, so unknown and malformed requests are counted too.
    ++counts_[code];
    switch (code) {
        case 33: {
            if (n != 6) return Malformed(code, n);
            uint8_t reg = req[5];
            // Layout: code, 32-bit little-endian value, register byte. Only with bit 0x20 set is
            // the value stored, in the EmbeddedICE register given by the low five bits; otherwise
            // it is ignored, but the reply is still a single zero.
            if (reg & 0x20) ice_[reg & 0x1F] = tslink::GetLe32(req + 1);
            return std::vector<uint8_t>{0};
        }
        case 35:
            if (n != 2) return Malformed(code, n);
            resetMode_ = req[1];
            halted_ = true;
            running_ = false;
            thumb_ = false;
            words_[PC] = 0;
            words_[CPSR] = 0xD3;
            return std::vector<uint8_t>(5, 0);
        case 36: {
            if (n != 1) return Malformed(code, n);
            std::vector<uint8_t> out{static_cast<uint8_t>(thumb_ ? kStatusThumb : 0), 0, 0, 0, 0};
            tslink::AppendLe32(out, words_[R0]);
            // The reply carries pc plus 24 in ARM state and plus 12 in Thumb: pc 0x100 reports
            // 0x118 or 0x10C. In all, 5 status bytes and 37 words make 153 bytes.
            tslink::AppendLe32(out, words_[PC] + (thumb_ ? 12u : 24u));
            // The T bit is forced to match thumb_, whatever the stored CPSR holds.
            tslink::AppendLe32(out, thumb_ ? (words_[CPSR] | kCpsrThumb) : (words_[CPSR] & ~kCpsrThumb));
            for (size_t w = R1; w < kWords; ++w) tslink::AppendLe32(out, words_[w]);
            return out;
        }
        case 37: {
            if (n != 205) return Malformed(code, n);
            uint32_t w[51];
            // A code byte and 51 words: 1 + 4 × 51 = 205.
            for (size_t i = 0; i < 51; ++i) w[i] = tslink::GetLe32(req + 1 + 4 * i);
            // The first 20 words fill the banked words from SPSR_FIQ through R14_UND, the next 14
            // are r1 to r14, w34 is CPSR and w37's status bit selects Thumb.
            for (size_t i = 0; i < 20; ++i) words_[SPSR_FIQ + i] = w[i];
            for (size_t i = 0; i < 14; ++i) words_[R1 + i] = w[20 + i];
            thumb_ = (w[37] & kStatusThumb) != 0;
            words_[CPSR] = thumb_ ? (w[34] | kCpsrThumb) : w[34];
            // In Thumb state pc arrives first and is stored minus one, then r0; in ARM state r0
            // comes first and pc is taken as is.
            if (thumb_) {
                words_[PC] = w[35] - 1;
                words_[R0] = w[36];
            } else {
                words_[R0] = w[35];
                words_[PC] = w[36];
            }
            for (size_t i = 0; i < 13; ++i) watchpoints_[i] = w[38 + i];
            return std::vector<uint8_t>{kAck};
        }
        case 38:
            if (n != 1) return Malformed(code, n);
            // A negative count never halts here; only commands 40 and 35 halt. With a count of 2,
            // the two polls after a start answer running (0), and the third halts at haltPc and
            // answers 1.
            if (running_ && pollsUntilHalt_ >= 0) {
                if (pollsLeft_ > 0) {
                    --pollsLeft_;
                } else {
                    running_ = false;
                    halted_ = true;
                    words_[PC] = haltPc_;
                }
            }
            return std::vector<uint8_t>{kAck, static_cast<uint8_t>(halted_ ? 1 : 0)};
        case 39:
            if (n != 1) return Malformed(code, n);
            running_ = true;
            halted_ = false;
            // Each start reloads the countdown, so the script applies afresh to every run.
            pollsLeft_ = pollsUntilHalt_;
            return std::vector<uint8_t>{kAck, 0};
        case 40:
            if (n != 1) return Malformed(code, n);
            running_ = false;
            halted_ = true;
            return std::vector<uint8_t>{kAck, 1};
        case 41:
            if (n != 1) return Malformed(code, n);
            return std::vector<uint8_t>{kAck};
        case 45: {
            if (n != 6) return Malformed(code, n);
            uint32_t words = req[1];
            uint32_t address = tslink::GetLe32(req + 2);
            std::vector<uint8_t> out;
            // The reply holds 4 bytes per requested word and no acknowledge: a count of 2 gives 8
            // bytes.
            for (uint32_t i = 0; i < 4 * words; ++i) out.push_back(Memory(address + i));
            return out;
        }
        case 46: {
            // The request is code, count, 4-byte address, two padding bytes, then count words: a
            // count of 3 makes 20 bytes.
            if (n < 8 || n != 8 + 4u * req[1]) return Malformed(code, n);
            // Non-zero padding is recorded as a fault, but the write still happens.
            if (req[6] != 0 || req[7] != 0) faults_.push_back("non-zero padding in a memory write");
            uint32_t address = tslink::GetLe32(req + 2);
            for (size_t i = 0; i < 4u * req[1]; ++i) memory_[address + static_cast<uint32_t>(i)] = req[8 + i];
            return std::vector<uint8_t>{kAck};
        }
        default:
            // Codes outside the answered set get no reply and add nothing to faults_.
            return std::nullopt;
    }
}

}  // namespace sim
