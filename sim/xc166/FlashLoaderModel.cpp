/*
 * Models the PSRAM flash loader as a state machine around the DPRAM mailbox, driven once per probe
 * exchange through AfterExchange. While idle it waits for the flag word to be 1. An operation word
 * of 0 triggers a handshake, which reads the descriptor and its four operation codes. An operation
 * word whose low byte is 4 is taken: it is recorded, and the state is set to busy. A per-kind
 * countdown then runs down over later exchanges, and Complete checks the operation with Refusal
 * before applying it to flash or reporting it refused. The record of operations outlives Start and
 * Stop until ClearRecord.
 */
#include "sim/xc166/FlashLoaderModel.h"

#include "data/xc166/Xc166Images.h"

namespace sim {

Xc166FlashLoader::Xc166FlashLoader(Xc166Memory& memory)
    : memory_(memory),
      loader_(data::xc166_loader, data::xc166_loader + data::xc166_loader_size),
      block_(data::xc166_loader_block, data::xc166_loader_block + data::xc166_loader_block_size) {}

void Xc166FlashLoader::SetExpectedImages(std::vector<uint8_t> loader, std::vector<uint8_t> block) {
    loader_ = std::move(loader);
    block_ = std::move(block);
}

bool Xc166FlashLoader::ImagesPresent() const {
    // Compares byte by byte through the board memory, so an empty image always counts as present.
    auto holds = [&](uint32_t address, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (memory_.Byte(address + uint32_t(i)) != bytes[i]) return false;
        return true;
    };
    return holds(kEntry, loader_) && holds(kBlockAddress, block_);
}

void Xc166FlashLoader::Start() {
    described_ = false;
    started_ = finished_ = false;
    busy_ = hung_ = false;
    // operations_ and taken_ are kept, so operation numbers continue across loader runs.
    countdown_ = 0;
}

void Xc166FlashLoader::Stop() {
    // Only an operation still under way becomes Dropped; one already Done or Refused keeps its
    // result.
    if (busy_ && !operations_.empty() && operations_.back().result == Result::Pending)
        operations_.back().result = Result::Dropped;
    busy_ = hung_ = false;
}

void Xc166FlashLoader::ClearRecord() {
    operations_.clear();
    taken_ = 0;
    handshakes_ = 0;
}

void Xc166FlashLoader::AfterExchange(size_t exchange) {
    if (busy_) {
        // A hung operation never counts down and stays busy until Stop. Example: an erase taken at
        // exchange 10 gets countdown 8, which reaches 0 at exchange 18, where Complete runs.
        if (!hung_ && --countdown_ == 0) Complete(exchange);
        return;
    }
    // Both branches clear the flag, so each request is acted on once; any other operation word is
    // left with the flag set and ignored.
    if (memory_.Word(kFlag) != 1) return;
    uint16_t w = memory_.Word(kOperation);
    if (w == 0)
        Handshake();
    else if ((w & 0xFF) == 4)
        Take(w, exchange);
}

void Xc166FlashLoader::Handshake() {
    ++handshakes_;
    uint16_t d[8];
    for (uint32_t i = 0; i < 8; ++i) d[i] = memory_.Word(kDescriptor + 2 * i);
    // A bad descriptor zeroes the codes, so Take finds no kind and Refusal answers "no
    // descriptor".
    described_ = d[0] == kDescriptorMagic && d[5] == 0 && d[6] == 0 && d[7] == 0;
    for (int i = 0; i < 4; ++i) codes_[i] = described_ ? d[1 + i] : 0;
    // With neverReady the state word is left as it was, but the flag is still cleared.
    if (!neverReady_) memory_.SetWord(kState, described_ ? kReady : kRefused);
    memory_.SetWord(kFlag, 0);
}

void Xc166FlashLoader::Take(uint16_t w, size_t exchange) {
    Operation op;
    op.number = ++taken_;
    op.operationWord = w;
    // The low byte of parameter word 1 counts the extra words: for example, 0x0003 reads 7 words
    // starting at 0xFBF8.
    uint32_t count = 4 + (memory_.Word(kParameters + 2) & 0xFF);
    for (uint32_t i = 0; i < count; ++i) op.parameters.push_back(memory_.Word(kParameters + 2 * i));
    // Example: operation word 0x0C04 with parameter word 0 equal to 0x1234 gives address 0x0C1234.
    op.address = uint32_t(w >> 8) << 16 | op.parameters[0];
    if (described_) {
        const Kind kinds[4] = {Kind::Start, Kind::Erase, Kind::Program, Kind::Finish};
        // The first matching code wins if the descriptor repeats one.
        for (int i = 0; i < 4 && op.kind == Kind::Unknown; ++i)
            if (op.parameters[2] == codes_[i]) op.kind = kinds[i];
    }
    op.takenAt = exchange;
    operations_.push_back(std::move(op));
    memory_.SetWord(kState, kBusy);
    memory_.SetWord(kFlag, 0);
    busy_ = true;
    // neverFinishes_ 0 never matches, because taken_ starts counting at 1.
    hung_ = neverFinishes_ == taken_;
    countdown_ = Delay(operations_.back().kind);
}

uint32_t Xc166FlashLoader::Delay(Kind kind) const {
    switch (kind) {
        case Kind::Erase: return kEraseDelay;
        case Kind::Program: return kProgramDelay;
        case Kind::Finish: return kFinishDelay;
        default: return kStartDelay;
    }
}

// Why the operation cannot be carried out; empty when it can.
std::string Xc166FlashLoader::Refusal(const Operation& op) {
    // Every byte of the operation word and the parameters must add up to a multiple of 256.
    unsigned sum = (op.operationWord & 0xFF) + (op.operationWord >> 8);
    for (uint16_t word : op.parameters) sum += (word & 0xFF) + (word >> 8);
    if (op.number == refuses_) return "refused (injected)";
    if (sum % 256 != 0) return "checksum";
    if (op.parameters[3] != 1) return "parameter word 3 is not 1";
    if (!described_) return "no descriptor";
    uint32_t words = op.parameters[1] & 0xFF;
    switch (op.kind) {
        case Kind::Start:
        case Kind::Finish:
            return {};
        case Kind::Erase:
            if (!started_ || finished_) return "erase outside start and finish";
            if (Xc166Memory::SectorSizeAt(op.address) == 0) return "not the first address of a sector";
            return {};
        case Kind::Program:
            if (!started_ || finished_) return "program outside start and finish";
            if (op.address & 1) return "odd address";
            // Both the first and the last byte of the range must lie in flash: address 0xC00000
            // with 4 words ends at 0xC00007.
            if (!Xc166Memory::InFlash(op.address) || (words && !Xc166Memory::InFlash(op.address + 2 * words - 1)))
                return "outside the flash";
            return {};
        default:
            return "unknown operation code";
    }
}

void Xc166FlashLoader::Complete(size_t exchange) {
    busy_ = false;
    Operation& op = operations_.back();
    op.endedAt = exchange;
    op.refusal = Refusal(op);
    // A refused operation changes neither the flash nor started_ or finished_.
    if (!op.refusal.empty()) {
        op.result = Result::Refused;
        memory_.SetWord(kState, kRefused);
        return;
    }
    switch (op.kind) {
        case Kind::Start:
            started_ = true;
            finished_ = false;
            break;
        case Kind::Erase:
            memory_.EraseFlash(op.address, Xc166Memory::SectorSizeAt(op.address));
            break;
        case Kind::Program:
            for (uint32_t i = 0; i < (op.parameters[1] & 0xFFu); ++i)
                memory_.ProgramFlashWord(op.address + 2 * i, op.parameters[4 + i]);
            break;
        case Kind::Finish:
            finished_ = true;
            break;
        case Kind::Unknown:
            break;
    }
    op.result = Result::Done;
    memory_.SetWord(kState, kDone);
}

}  // namespace sim
