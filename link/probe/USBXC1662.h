// The probe's XC166 target commands (codes 32 to 45): 16-bit word and block accesses at 24-bit
// addresses, the program counter, and the set-up commands of the on-chip debug support. They go
// through the probe command layer's buffer, ProbeTransact and latch. While ProbeLinkError is set
// nothing is sent: codes 32 to 43 answer 1 and leave their out values as they were, 44 and 45
// answer 0. Addresses travel as three bytes and values as two, least significant first.
#pragma once
#include <cstdint>

#include "link/probe/USBU2.h"

namespace tslink {

enum TXc166ProbeCommand : uint8_t {
    kXcReadWord = 32,
    kXcWriteWord = 33,
    kXcReadBlock = 34,
    kXcWriteBlock = 35,
    kXcCommand36 = 36,
    kXcCommand37 = 37,
    kXcCommand38 = 38,
    kXcPrepareOcds = 39,
    kXcWritePc = 40,
    kXcReadPc = 41,
    kXcCommand42 = 42,
    kXcCommand43 = 43,
    kXcCommand44 = 44,
    kXcCommand45 = 45,
};

// The probe profile of the XC166 path: its firmware and logic images, the run indicator on probe
// register 9, and requests of up to 515 bytes (a block write of 255 words).
ProbeProfile Xc166ProbeProfile();

class USBXC1662 {
public:
    static constexpr uint32_t kMaxWriteWords = 255;
    // A block read's reply (2n + 1 bytes) must fit one read of the probe.
    static constexpr uint32_t kMaxReadWords = (USBU2::kReplyReadLength - 1) / 2;
    static constexpr uint32_t kAddressMask = 0xFFFFFF;

    explicit USBXC1662(USBU2& probe) : probe_(probe) {}

    [[nodiscard]] uint8_t XcReadWord(uint32_t address, uint16_t& value);
    [[nodiscard]] uint8_t XcWriteWord(uint32_t address, uint16_t value);
    // n words into words (room for n); count := n. More than kMaxReadWords words, or none, are
    // refused (1) without an exchange.
    [[nodiscard]] uint8_t XcReadBlock(uint32_t address, uint16_t* words, uint32_t n, uint32_t& count);
    // n words from words; out := the reply's second byte. More than kMaxWriteWords words, or
    // none, are refused (1) without an exchange.
    [[nodiscard]] uint8_t XcWriteBlock(uint32_t address, const uint16_t* words, uint32_t n, uint8_t& out);
    [[nodiscard]] uint8_t XcCommand36();
    [[nodiscard]] uint8_t XcCommand37();
    [[nodiscard]] uint8_t XcCommand38();
    [[nodiscard]] uint8_t XcPrepareOcds();
    [[nodiscard]] uint8_t XcWritePc(uint32_t value);
    [[nodiscard]] uint8_t XcReadPc(uint32_t& value);
    [[nodiscard]] uint8_t XcCommand42(uint16_t value);
    [[nodiscard]] uint8_t XcCommand43(uint16_t& value);
    [[nodiscard]] uint8_t XcCommand44();
    [[nodiscard]] uint16_t XcCommand45();

    void SetRunIndicator(bool running) { probe_.SetRunIndicator(running); }
    [[nodiscard]] int32_t ConnectAndReadIdcode() { return probe_.ConnectAndReadIdcode(); }
    bool ProbeLinkError() const { return probe_.ProbeLinkError(); }

    USBU2& Probe() { return probe_; }

private:
    uint8_t* PutAddress(uint32_t address);
    [[nodiscard]] uint8_t Simple(uint8_t code, uint32_t replyLength);

    USBU2& probe_;
};

}  // namespace tslink
