// uVision's 8051 register block as the 8051 drivers keep it, the register numbers of AG_RegAcc,
// and the driver's list of armed breakpoint addresses with its hardware limit.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mcs51 {

struct T8051Registers {
    uint8_t r[8] = {};    // R0-R7 of the active bank
    uint32_t spare1 = 0;  // kept, never set by the 8051 drivers
    uint32_t spare2 = 0;
    uint32_t pc = 0;  // a code address as the host holds it: 0xFF000000 | pc
    uint8_t sp = 0, psw = 0, b = 0, acc = 0, dpl = 0, dph = 0;
    uint8_t further[6] = {};  // kept, never set by the 8051 drivers
    uint16_t tail = 0;
};

// SFR addresses of the 8051 core: the core registers, and the ports, timers, serial port and
// interrupt registers every 8051 has.
enum CoreSfr : uint8_t {
    kSfrP0 = 0x80,
    kSfrSp = 0x81,
    kSfrDpl = 0x82,
    kSfrDph = 0x83,
    kSfrTcon = 0x88,
    kSfrTmod = 0x89,
    kSfrTl0 = 0x8A,
    kSfrTl1 = 0x8B,
    kSfrTh0 = 0x8C,
    kSfrTh1 = 0x8D,
    kSfrP1 = 0x90,
    kSfrScon = 0x98,
    kSfrSbuf = 0x99,
    kSfrP2 = 0xA0,
    kSfrIe = 0xA8,
    kSfrP3 = 0xB0,
    kSfrIp = 0xB8,
    kSfrT2con = 0xC8,
    kSfrPsw = 0xD0,
    kSfrAcc = 0xE0,
    kSfrB = 0xF0,
};
// The register bank bits of PSW (RS1, RS0).
constexpr uint8_t kPswBankMask = 0x18;
// AG_RegAcc register numbers: 0-7 R0-R7, 20 ACC, 24 DPTR, 0x500 PC.
enum RegNumber : uint32_t { kRegAcc = 20, kRegDptr = 24, kRegPc = 0x500 };
constexpr uint32_t kCodeSpaceBits = 0xFF000000;

// The bank base of a PSW value.
inline uint8_t BankBase(uint8_t psw) { return uint8_t(psw & kPswBankMask); }

// The addresses of the host's enabled execution breakpoints, as the go-until policy arms them
// (16-bit code offsets: the host may give 0x0123 or 0xFF000123 for the same byte).
class BreakAddressList {
public:
    void Add(uint32_t address) {
        const uint16_t a = uint16_t(address);
        if (std::find(list_.begin(), list_.end(), a) == list_.end()) list_.push_back(a);
    }
    void Remove(uint32_t address) {
        list_.erase(std::remove(list_.begin(), list_.end(), uint16_t(address)), list_.end());
    }
    void Clear() { list_.clear(); }
    bool Contains(uint16_t address) const { return std::find(list_.begin(), list_.end(), address) != list_.end(); }
    const std::vector<uint16_t>& Addresses() const { return list_; }
    size_t Count() const { return list_.size(); }

    // How many addresses the hardware takes for the next go (at most limit); tooMany tells the
    // caller to warn that only limit are used.
    size_t CheckBreakpointCount(size_t limit, bool& tooMany) const {
        tooMany = list_.size() > limit;
        return std::min(list_.size(), limit);
    }

private:
    std::vector<uint16_t> list_;
};

}  // namespace mcs51
