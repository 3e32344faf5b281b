/*
 * Simulates a Y6 emulator answering command packets. Exchange lets the shared housekeeping handle
 * a request first, answers identity, voltage and status queries itself, and sends logic commands
 * to Logic and target commands to Arm. Logic keeps a JTAG instruction register and builds a
 * configuration stream from the pieces of command 36. The FPGA counts as configured only when that
 * stream equals the chosen logic image less its last byte, checked when the A form's programming
 * ends or when the B forms' packet sequence completes. Arm forwards its commands to the attached
 * target through Probe, reshaping them and buffering the core state across several packets.
 */
#include "sim/emulator/Y6Model.h"

#include <algorithm>
#include <cstring>

#include "data/y6/Y6Images.h"
#include "link/common/LittleEndian.h"
#include "sim/emulator/EmulatorWire.h"

namespace sim {

namespace {

// Where the monitor image sits in program memory; the constructor and MonitorLoaded both use this
// base.
constexpr uint16_t kProgramBase = 0x2000;
// Upper bound on an accumulated configuration stream; Piece drops a stream that would pass it.
constexpr size_t kMaxStream = 200000;
const char* const kOldMonitorName = "Y6OLD1";

// Most significant byte first, e.g. 0x0100 gives 01 00.
void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

}  // namespace

// The monitor name is built from its byte array and explicit size, so it does not depend on a
// terminating NUL.
Y6Images DeliveredY6Images() {
    return {data::y6_monitor,
            data::y6_monitor_size,
            std::string(reinterpret_cast<const char*>(data::y6_monitor_name), data::y6_monitor_name_size),
            data::y6_logic_a,
            data::y6_logic_a_size,
            data::y6_logic_b,
            data::y6_logic_b_size};
}

// Sets bits 1 through words and leaves bit 0 clear: 3 words give (1<<4)-2 = 0x000E; for 16 words
// the cast drops bit 16, giving 0xFFFE.
uint16_t Y6WordMask(uint32_t words) { return static_cast<uint16_t>((1u << (words + 1)) - 2); }

Y6Model::Y6Model(const Y6Setup& setup, Y6Images images)
    : setup_(setup), images_(std::move(images)), hk_(0x10000, 0) {
    // The monitor record and the program memory behind it.
    const std::string& name = setup_.monitor == MonitorState::Stale ? kOldMonitorName : images_.monitorName;
    hk_.parameters[6] = 0x12;
    hk_.parameters[7] = 0x34;
    hk_.WriteMonitorRecord(kY6MonitorMajor, setup_.monitor == MonitorState::Minor15 ? 15 : kY6MonitorMinor, name);
    // Runs after the record is written, so it overrides whatever the record put in parameters 0-3.
    if (setup_.monitor == MonitorState::Torn) std::fill(hk_.parameters.begin(), hk_.parameters.begin() + 4, 0);
    // Copies all but the last byte, the same span MonitorLoaded compares; a null or empty monitor
    // leaves program memory untouched.
    if (setup_.monitor == MonitorState::Current && images_.monitor && images_.monitorSize > 0)
        std::copy(images_.monitor, images_.monitor + images_.monitorSize - 1, hk_.program.begin() + kProgramBase);

    // Without a configuration the identity record reads all 0xFF.
    hk_.identity.fill(0xFF);
    if (setup_.configured) {
        configured_ = true;
        hk_.NameIdentity(setup_.logic == LogicKind::A ? kY6LogicNameA : kY6LogicNameB);
    }
}

void Y6Model::SetStatusWords(uint16_t word1, uint16_t word2) {
    status1_ = word1;
    status2_ = word2;
}

// Kind X falls through to kOtherLogicIdcode.
uint32_t Y6Model::LogicIdcode() const {
    switch (setup_.logic) {
    case LogicKind::A: return kLogicIdcodeSecond;
    case LogicKind::B1: return kLogicIdcodePackets1;
    case LogicKind::B2: return kLogicIdcodePackets2;
    case LogicKind::X: break;
    }
    return kOtherLogicIdcode;
}

bool Y6Model::MonitorLoaded() const {
    if (!images_.monitor || images_.monitorSize == 0) return false;
    return std::equal(images_.monitor, images_.monitor + images_.monitorSize - 1, hk_.program.begin() + kProgramBase);
}

// An empty image gives length 0 instead of wrapping below zero.
const uint8_t* Y6Model::WireImage(size_t& length) const {
    // The driver sends each logic image less its last byte.
    if (setup_.logic == LogicKind::A) {
        length = images_.logicASize ? images_.logicASize - 1 : 0;
        return images_.logicA;
    }
    length = images_.logicBSize ? images_.logicBSize - 1 : 0;
    return images_.logicB;
}

std::vector<uint8_t> Y6Model::Exchange(const std::vector<uint8_t>& request) {
    std::vector<uint8_t> reply(kEmulatorPacket, 0);
    // When the housekeeping handles the request, its reply is returned as is.
    if (hk_.Handle(request, reply, faults_)) return reply;
    const uint8_t* r = request.data();
    uint8_t* out = reply.data();
    switch (r[0]) {
    case 1:  // identify
        out[0] = 'V';
        out[1] = '1';
        out[3] = '0';
        out[4] = hk_.parameters[5];
        break;
    case 4:
    case 5: {
        static constexpr uint8_t kHead[4] = {'Y', '6', 0, 1};
        std::copy(std::begin(kHead), std::end(kHead), out);
        // The same four-byte head, then the serial (command 4) or the POD number (command 5),
        // little-endian.
        tslink::PutLe32(out + 4, r[0] == 4 ? setup_.serial : setup_.pod);
        break;
    }
    case 8:  // voltage words, most significant byte first
        PutBe16(out, 0x0100);
        PutBe16(out + 2, setup_.volt);
        PutBe16(out + 4, 0x0200);
        break;
    case 10:
        tslink::PutLe16(out, status1_);
        tslink::PutLe16(out + 2, status2_);
        break;
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 127:
        Logic(request, reply);
        break;
    case 65:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 77:
    case 78:
    case 80:
        Arm(request, reply);
        break;
    default:
        Fault("unknown command " + std::to_string(r[0]));
        break;
    }
    return reply;
}

void Y6Model::Logic(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    const uint8_t* r = request.data();
    uint8_t* out = reply.data();
    switch (r[0]) {
    case 32:
        out[0] = configured_ ? 1 : 0;
        return;
    case 33:
        ir_ = 0xFF;
        idPath_ = false;
        break;
    case 34:
        // A length other than 5 is faulted, but the instruction is still taken.
        if (r[1] != 5) Fault("instruction length " + std::to_string(r[1]));
        ir_ = r[2];
        break;
    case 35: {
        // The byte count rounds up: 385 bits give 49 bytes and are faulted.
        uint32_t bits = tslink::GetLe16(r + 1);
        size_t n = (bits + 7) / 8;
        if (n > 48) {
            Fault("data shift of " + std::to_string(bits) + " bits");
            break;
        }
        if (ir_ == 9) {
            // The A device answers its IDCODE on the second path only; before that the chain
            // reads as all ones.
            uint32_t id = setup_.logic == LogicKind::A && !idPath_ ? 0xFFFFFFFFu : LogicIdcode();
            // The IDCODE goes out most significant byte first.
            out[0] = static_cast<uint8_t>(id >> 24);
            out[1] = static_cast<uint8_t>(id >> 16);
            out[2] = static_cast<uint8_t>(id >> 8);
            out[3] = static_cast<uint8_t>(id);
            return;
        }
        // Counts consecutive matching configure packets, taken from r+16 and matched only when the
        // bit count is exactly 8 times the packet size. A mismatch restarts the count at 1 if it
        // is the first packet, else at 0.
        if (ir_ == 5 && (setup_.logic == LogicKind::B1 || setup_.logic == LogicKind::B2)) {
            const auto& packets = LogicConfigurePackets();
            auto isPacket = [&](const std::vector<uint8_t>& packet) {
                return bits == 8 * packet.size() && std::equal(packet.begin(), packet.end(), r + 16);
            };
            if (isPacket(packets[sequences_ % packets.size()]))
                ++sequences_;
            else
                sequences_ = isPacket(packets[0]);
        }
        // Data shifts reply without the acknowledge byte; only the IDCODE shift fills the reply.
        return;
    }
    case 36:
        Piece(r);
        break;
    case 127: {
        uint16_t value = tslink::GetLe16(r + 2);
        // Sub-command 10: value 6 opens the IDCODE path; 2 starts programming (A form only) and
        // clears the stream; 4 ends programming and compares the stream.
        if (r[1] == 10) {
            if (value == 6) idPath_ = true;
            if (value == 2 && setup_.logic == LogicKind::A) {
                programming_ = true;
                streamOpen_ = streamDone_ = false;
                stream_.clear();
            }
            if (value == 4 && programming_) {
                programming_ = false;
                size_t length = 0;
                const uint8_t* image = WireImage(length);
                // Needs a stream closed by a mode-2 piece, of exactly the wire image's length and
                // bytes, and acceptConfiguration_.
                configured_ = acceptConfiguration_ && streamDone_ && image && stream_.size() == length &&
                              std::equal(stream_.begin(), stream_.end(), image);
            }
        }
        break;
    }
    default:
        break;
    }
    out[0] = kEmulatorAck;
}

void Y6Model::Piece(const uint8_t* r) {
    // Layout: mode in r[1], bit count little-endian at r+2, byte count in r[4], data from r+8.
    // Mode 0 starts a stream, 1 continues it, 2 ends it. For example, 440 bits need r[4] = 55.
    uint8_t mode = r[1];
    uint32_t bits = tslink::GetLe16(r + 2);
    size_t n = (bits + 7) / 8;
    if (mode > 2 || n > 56 || r[4] != n) {
        Fault("logic piece mode " + std::to_string(mode) + " of " + std::to_string(bits) + " bits, count " +
              std::to_string(r[4]));
        return;
    }
    ++pieces_;
    if (mode == 0) {
        stream_.clear();
        streamOpen_ = true;
        streamDone_ = false;
    } else if (!streamOpen_) {
        Fault("logic piece without a first piece");
        return;
    }
    // An overflow closes the stream, so later continuation pieces fault until a new first piece
    // arrives.
    if (stream_.size() + n > kMaxStream) {
        Fault("logic stream too long");
        streamOpen_ = false;
        return;
    }
    stream_.insert(stream_.end(), r + 8, r + 8 + n);
    if (mode == 2) {
        streamOpen_ = false;
        streamDone_ = true;
        lastStream_ = stream_.size();
        StreamEnded();
    }
}

void Y6Model::StreamEnded() {
    bool formB = setup_.logic == LogicKind::B1 || setup_.logic == LogicKind::B2;
    // Only the B forms with instruction 5 loaded after three matched packets; the count resets, so
    // the next configuration must send the sequence again.
    if (!formB || ir_ != 5 || sequences_ != 3) return;
    sequences_ = 0;
    size_t length = 0;
    const uint8_t* image = WireImage(length);
    configured_ = acceptConfiguration_ && image && stream_.size() == length &&
                  std::equal(stream_.begin(), stream_.end(), image);
}

std::vector<uint8_t> Y6Model::Probe(std::vector<uint8_t> request) {
    // Without a target the reply is empty, so copyOut writes nothing and the packet stays zero.
    if (target_ == nullptr) return {};
    auto reply = target_->HandleCommand(request.data(), request.size());
    if (!reply) {
        Fault("the target refused command " + std::to_string(request[0]));
        return {};
    }
    return *reply;
}

void Y6Model::Arm(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    const uint8_t* r = request.data();
    uint8_t* out = reply.data();
    // Copies at most one packet's worth of the target's reply.
    auto copyOut = [&](const std::vector<uint8_t>& from) {
        std::copy(from.begin(), from.begin() + std::min(from.size(), kEmulatorPacket), out);
    };
    switch (r[0]) {
    case 65:
        copyOut(Probe({33, r[1], r[2], r[3], r[4], r[5]}));
        break;
    case 67:
        copyOut(Probe({35, r[1]}));
        break;
    case 68: {
        uint32_t count = r[1], offset = r[2];
        // offset + count must lie inside the buffer.
        if (count > 64 || offset + count > coreState_.size()) {
            Fault("core-state read of " + std::to_string(count) + " at " + std::to_string(offset));
            break;
        }
        // A read at offset 0 refreshes the buffer from target command 36, zero-filled first so a
        // short reply leaves the rest 0; reads at later offsets return that same snapshot.
        if (offset == 0) {
            coreState_.fill(0);
            std::vector<uint8_t> state = Probe({36});
            std::copy(state.begin(), state.begin() + std::min(state.size(), coreState_.size()), coreState_.begin());
        }
        std::copy(coreState_.begin() + offset, coreState_.begin() + offset + count, out);
        break;
    }
    case 69: {
        uint32_t count = r[1], offset = r[2];
        // Writes collect in coreImage_, at most 61 bytes per packet, with data from r+3.
        if (count > 61 || offset + count > coreImage_.size()) {
            Fault("core-state write of " + std::to_string(count) + " at " + std::to_string(offset));
            break;
        }
        std::copy(r + 3, r + 3 + count, coreImage_.begin() + offset);
        // Only the packet that fills the last byte sends: the image is cut to
        // kY6CoreStateImageSize and its first byte 69 becomes target command 37.
        if (offset + count == coreImage_.size()) {
            if (coreImage_[0] != 69 || coreImage_[205] != 0) Fault("core-state image head or tail");
            std::vector<uint8_t> write(coreImage_.begin(), coreImage_.begin() + kY6CoreStateImageSize);
            write[0] = 37;
            copyOut(Probe(write));
        }
        break;
    }
    case 70:
    case 71:
    case 72:
    case 73:
        // Commands 70-73 become target commands 38-41.
        copyOut(Probe({static_cast<uint8_t>(r[0] - 32)}));
        break;
    case 77:
    case 78: {
        uint32_t words = r[1];
        // Reads take at most 16 words and writes at most 14, and the mask at r+6 must equal
        // Y6WordMask(words).
        if (words > (r[0] == 77 ? 16u : 14u) || tslink::GetLe16(r + 6) != Y6WordMask(words)) {
            Fault("memory command " + std::to_string(r[0]) + " of " + std::to_string(words) + " words, mask " +
                  std::to_string(tslink::GetLe16(r + 6)));
            break;
        }
        std::vector<uint8_t> probe = {static_cast<uint8_t>(r[0] == 77 ? 45 : 46), r[1], r[2], r[3], r[4], r[5]};
        // A write adds two zero bytes, then 4 bytes per word from r+8.
        if (r[0] == 78) {
            probe.push_back(0);
            probe.push_back(0);
            probe.insert(probe.end(), r + 8, r + 8 + 4 * words);
        }
        copyOut(Probe(probe));
        break;
    }
    case 80: {
        // Answers the target's IDCODE little-endian, or all ones without a target or an IDCODE.
        auto id = target_ ? target_->Idcode() : std::nullopt;
        tslink::PutLe32(out, id ? *id : 0xFFFFFFFFu);
        break;
    }
    default:
        break;
    }
}

}  // namespace sim
