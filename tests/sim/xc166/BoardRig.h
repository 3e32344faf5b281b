// The simulated XC166 board behind the simulated probe, reached the way the driver reaches it:
// the probe link connects with the XC166 images and every target command goes through
// USBU2::ProbeTransact with its exact request and reply lengths.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/xc166/Xc166Images.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "tools/asm166/Asm166.h"

namespace xc166test {

using sim::Xc166Board;

inline tslink::ProbeImages Xc166ProbeImages() {
    return {data::xc166_firmware, data::xc166_firmware_size, data::xc166_logic, data::xc166_logic_size};
}

inline tslink::ProbeProfile Xc166ProbeProfile() {
    tslink::ProbeProfile profile;
    profile.images = Xc166ProbeImages();
    return profile;
}

struct BoardRig {
    Xc166Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    tslink::USBCypress usb{probe, clock};
    tslink::ProbeConnectSettings settings{2, 5, 0, 0, 0};
    tslink::USBU2 u2{usb, clock, settings, Xc166ProbeProfile()};

    explicit BoardRig(bool connect = true) {
        probe.attach(&board);
        if (connect) {
            if (u2.ConnectAndReadIdcode() != int32_t(Xc166Board::kIdcode)) throw std::runtime_error("no connect");
            probe.ResetRecord();
            board.ClearRecord();
        }
    }

    // One command: the request bytes, the reply length the driver expects. Empty when the
    // exchange failed (the link error is then cleared again for the next command).
    std::vector<uint8_t> Send(const std::vector<uint8_t>& request, uint32_t replyLength) {
        std::copy(request.begin(), request.end(), u2.RequestArea());
        if (!u2.ProbeTransact(uint32_t(request.size()), replyLength)) {
            u2.OpenProbeLink();  // the link latched the failure; start it again as a connect would
            return {};
        }
        return std::vector<uint8_t>(u2.ReplyArea(), u2.ReplyArea() + replyLength);
    }
    std::vector<uint8_t> Must(const std::vector<uint8_t>& request, uint32_t replyLength) {
        auto reply = Send(request, replyLength);
        if (reply.empty()) throw std::runtime_error("command " + std::to_string(request[0]) + " failed");
        return reply;
    }

    static void Put24(std::vector<uint8_t>& r, uint32_t a) {
        r.push_back(uint8_t(a));
        r.push_back(uint8_t(a >> 8));
        r.push_back(uint8_t(a >> 16));
    }
    // Command 32; returns the value, the status into *status.
    uint16_t Read(uint32_t address, uint8_t* status = nullptr) {
        std::vector<uint8_t> r = {32};
        Put24(r, address);
        auto reply = Must(r, 3);
        if (status) *status = reply[2];
        return uint16_t(reply[0] | reply[1] << 8);
    }
    // Command 33; returns the status.
    uint8_t Write(uint32_t address, uint16_t value) {
        std::vector<uint8_t> r = {33};
        Put24(r, address);
        r.push_back(uint8_t(value));
        r.push_back(uint8_t(value >> 8));
        return Must(r, 1)[0];
    }
    // Command 34; returns the words, the status into *status.
    std::vector<uint16_t> ReadBlock(uint32_t address, uint8_t n, uint8_t* status = nullptr) {
        std::vector<uint8_t> r = {34};
        Put24(r, address);
        r.push_back(n);
        auto reply = Must(r, 2u * n + 1);
        if (status) *status = reply[2u * n];
        std::vector<uint16_t> words;
        for (unsigned i = 0; i < n; ++i) words.push_back(uint16_t(reply[2 * i] | reply[2 * i + 1] << 8));
        return words;
    }
    // Command 35 with bytes (an even count); returns the status.
    uint8_t WriteBytes(uint32_t address, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> r = {35};
        Put24(r, address);
        r.push_back(uint8_t(bytes.size() / 2));
        r.insert(r.end(), bytes.begin(), bytes.end());
        return Must(r, 2)[0];
    }
    uint8_t WriteBlock(uint32_t address, const std::vector<uint16_t>& words) {
        std::vector<uint8_t> bytes;
        for (uint16_t w : words) {
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        return WriteBytes(address, bytes);
    }
    // Places bytes in 128-byte block writes, as the driver's RAM writes do.
    void WriteRam(uint32_t address, std::vector<uint8_t> bytes) {
        if (bytes.size() & 1) bytes.push_back(0);
        for (size_t i = 0; i < bytes.size(); i += 128) {
            size_t n = std::min<size_t>(128, bytes.size() - i);
            WriteBytes(address + uint32_t(i), std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + n)));
        }
    }
    uint8_t Code(uint8_t code) { return Must({code}, 1)[0]; }
    void WritePc(uint32_t pc) {
        std::vector<uint8_t> r = {40};
        Put24(r, pc);
        Must(r, 1);
    }
    uint32_t ReadPc() {
        auto reply = Must({41}, 4);
        return uint32_t(reply[0] | reply[1] << 8 | reply[2] << 16);
    }
    uint16_t Status() { return Read(Xc166Board::kDebugStatus); }

    // The OCDS set-up of the driver's initialisation: breaks and steps act.
    void EnableDebug() { Write(Xc166Board::kDebugSetup, 0x8800); }
    // Breakpoints as the driver programs them: the first as the range of comparators 4 and 5,
    // the others in comparators 0, 1 and 2.
    void SetBreakpoints(const std::vector<uint32_t>& addresses) {
        if (addresses.empty()) {
            Write(Xc166Board::kBreakControl, Xc166Board::kNoBreak);
            return;
        }
        uint32_t a0 = addresses[0];
        Write(Xc166Board::kTriggerSelect, uint16_t(0x400 + (a0 >> 16)));
        Write(Xc166Board::kTriggerOffset, uint16_t(a0));
        Write(Xc166Board::kTriggerSelect, uint16_t(0x500 + (a0 >> 16)));
        Write(Xc166Board::kTriggerOffset, uint16_t(a0 + 1));
        for (size_t i = 1; i < addresses.size(); ++i) {
            Write(Xc166Board::kTriggerSelect, uint16_t(0x100 * (i - 1) + (addresses[i] >> 16)));
            Write(Xc166Board::kTriggerOffset, uint16_t(addresses[i]));
        }
        Write(Xc166Board::kBreakControl, uint16_t(0x429 + 0x2000 * (addresses.size() - 1)));
    }
    // Starts the core and polls 0xF0FC until a halt bit shows; returns the status (0x0001 when
    // the polls ran out).
    uint16_t Run(int polls = 100) {
        Write(Xc166Board::kDebugStatus, Xc166Board::kRun);
        return Poll(polls);
    }
    uint16_t Poll(int polls = 100) {
        uint16_t s = Xc166Board::kStatusRunning;
        for (int i = 0; i < polls && !(s & 0x78); ++i) s = Status();
        return s;
    }
    uint16_t Step() {
        Write(Xc166Board::kDebugStatus, Xc166Board::kStep);
        return Status();
    }

    // Assembles the source and places it on the board (flash too) as a power-on image.
    asm166::Program Load(const std::string& source) {
        asm166::Program p = asm166::AssembleOrThrow(source);
        for (const auto& chunk : p.chunks)
            if (!board.LoadImage(chunk.address, chunk.bytes)) throw std::runtime_error("program outside memory");
        return p;
    }
};

}  // namespace xc166test
