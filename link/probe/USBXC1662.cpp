/*
 * Builds the XC166 target commands on the probe command layer: each writes its code and operands
 * into the shared request area, sends them with SendCode and reads values and a status byte from
 * the reply area. After a failed exchange every command but 44 and 45 returns 1 and those two
 * return 0, with out parameters left untouched.
 */
#include "link/probe/USBXC1662.h"

#include "data/xc166/Xc166Images.h"

namespace tslink {

ProbeProfile Xc166ProbeProfile() {
    ProbeProfile profile;
    profile.images = {data::xc166_firmware, data::xc166_firmware_size, data::xc166_logic, data::xc166_logic_size};
    profile.runIndicatorRegister = 9;
    profile.runIndicatorBit = 0x02;
    // 5 + 2 * 255 = 515 bytes, the length of the largest block write.
    profile.requestLimit = 5 + 2 * USBXC1662::kMaxWriteWords;
    return profile;
}

namespace {
// Two bytes, low first: 0x34, 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

// Writes three address bytes, low first, after the code byte and returns offset 4, where operands
// continue; 0x123456 goes as 56 34 12 and bits above 24 are dropped.
uint8_t* USBXC1662::PutAddress(uint32_t address) {
    uint8_t* req = probe_.RequestArea();
    req[1] = uint8_t(address);
    req[2] = uint8_t(address >> 8);
    req[3] = uint8_t(address >> 16);
    return req + 4;
}

// Returns only the first reply byte, even where the expected reply is longer.
uint8_t USBXC1662::Simple(uint8_t code, uint32_t replyLength) {
    if (!probe_.SendCode(code, 1, replyLength)) return 1;
    return probe_.ReplyArea()[0];
}

uint8_t USBXC1662::XcReadWord(uint32_t address, uint16_t& value) {
    PutAddress(address);
    if (!probe_.SendCode(kXcReadWord, 4, 3)) return 1;
    value = Le16(probe_.ReplyArea());
    return probe_.ReplyArea()[2];
}

uint8_t USBXC1662::XcWriteWord(uint32_t address, uint16_t value) {
    uint8_t* p = PutAddress(address);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    if (!probe_.SendCode(kXcWriteWord, 6, 1)) return 1;
    return probe_.ReplyArea()[0];
}

// kMaxReadWords is 127, so the largest reply is 2 * 127 + 1 = 255 bytes, within the 256-byte read;
// the words come first and the status byte follows them.
uint8_t USBXC1662::XcReadBlock(uint32_t address, uint16_t* words, uint32_t n, uint32_t& count) {
    if (!words || n == 0 || n > kMaxReadWords) return 1;
    uint8_t* p = PutAddress(address);
    p[0] = uint8_t(n);
    if (!probe_.SendCode(kXcReadBlock, 5, 2 * n + 1)) return 1;
    const uint8_t* r = probe_.ReplyArea();
    for (uint32_t i = 0; i < n; ++i) words[i] = Le16(r + 2 * i);
    count = n;
    return r[2 * n];
}

// The request is the code, three address bytes, the count byte, then 2n value bytes low first: 255
// words make 515 bytes.
uint8_t USBXC1662::XcWriteBlock(uint32_t address, const uint16_t* words, uint32_t n, uint8_t& out) {
    if (!words || n == 0 || n > kMaxWriteWords) return 1;
    uint8_t* p = PutAddress(address);
    p[0] = uint8_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        p[1 + 2 * i] = uint8_t(words[i]);
        p[2 + 2 * i] = uint8_t(words[i] >> 8);
    }
    if (!probe_.SendCode(kXcWriteBlock, 5 + 2 * n, 2)) return 1;
    out = probe_.ReplyArea()[1];
    return probe_.ReplyArea()[0];
}

uint8_t USBXC1662::XcCommand36() { return Simple(kXcCommand36, 5); }
uint8_t USBXC1662::XcCommand37() { return Simple(kXcCommand37, 1); }
uint8_t USBXC1662::XcCommand38() { return Simple(kXcCommand38, 1); }
uint8_t USBXC1662::XcPrepareOcds() { return Simple(kXcPrepareOcds, 1); }

uint8_t USBXC1662::XcWritePc(uint32_t value) {
    PutAddress(value);
    if (!probe_.SendCode(kXcWritePc, 4, 1)) return 1;
    return probe_.ReplyArea()[0];
}

// The PC comes back as three bytes, low first, with the status in the fourth.
uint8_t USBXC1662::XcReadPc(uint32_t& value) {
    if (!probe_.SendCode(kXcReadPc, 1, 4)) return 1;
    const uint8_t* r = probe_.ReplyArea();
    value = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16;
    return r[3];
}

uint8_t USBXC1662::XcCommand42(uint16_t value) {
    uint8_t* req = probe_.RequestArea();
    req[1] = uint8_t(value);
    req[2] = uint8_t(value >> 8);
    if (!probe_.SendCode(kXcCommand42, 3, 1)) return 1;
    return probe_.ReplyArea()[0];
}

uint8_t USBXC1662::XcCommand43(uint16_t& value) {
    if (!probe_.SendCode(kXcCommand43, 1, 3)) return 1;
    value = Le16(probe_.ReplyArea());
    return probe_.ReplyArea()[2];
}

uint8_t USBXC1662::XcCommand44() {
    if (!probe_.SendCode(kXcCommand44, 1, 1)) return 0;
    return probe_.ReplyArea()[0];
}

uint16_t USBXC1662::XcCommand45() {
    if (!probe_.SendCode(kXcCommand45, 1, 2)) return 0;
    return Le16(probe_.ReplyArea());
}

}  // namespace tslink
