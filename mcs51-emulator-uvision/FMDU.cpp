/*
 * Reads one entry of the container at a time through a window of file bytes held in memory.
 * OpenFmd checks the size, the signature and that the directory fits in the file. FindFmdEntry
 * fetches the whole directory in one read and scans it. LoadCurrentEntry fetches the entry's bytes
 * and decodes them one by one into the buffer. Load runs open, find, load and close in that order,
 * so each load reopens the container and leaves it closed. position_ is a file offset, and window_
 * holds the file's bytes starting at windowBase_.
 */
#include "mcs51-emulator-uvision/FMDU.h"

#include <algorithm>
#include <cstring>

#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "ui/Dialogs.h"

namespace rq {

const char kFmdFileName[] = "RQ.FMD";

const std::string& FmdSignature() {
    static const std::string signature(
        "\x0E"
        "RQ.FMD\x1A\x01\x00\x00\x20\x05\x09\x03",
        15);
    return signature;
}

void FmdEntryBox::MissingEntry(const std::string&) {
    ui::InformationBox(backend_,
                       messages_.MessageText(kMsgFpgaEntryMissing) + "\n" + messages_.MessageText(kMsgSimulatorMode));
}

FMDU::FMDU(platform::Files& files, std::string dataFolder)
    : files_(files), dataFolder_(std::move(dataFolder)), buffer_(new uint8_t[kFmdEntryBufferSize]()) {}

namespace {
// Where a read falls outside the part of the container in memory, this much is read from there.
constexpr size_t kReadAhead = 4096;
}  // namespace

bool FMDU::FmdExists() {
    auto size = files_.FileSize(FmdPath());
    // A missing file counts as size 0, the same as an empty one.
    sizeAtCheck_ = size ? static_cast<int64_t>(*size) : 0;
    return sizeAtCheck_ > 0;
}

void FMDU::OpenFmd() {
    CloseFmd();
    auto size = files_.FileSize(FmdPath());
    if (!size || *size == 0) return;
    size_ = *size;
    open_ = true;
    SeekFmd(0);
    uint8_t signature[kFmdSignatureSize];
    const std::string& expected = FmdSignature();
    int32_t count = 0;
    // One fetch of 27 bytes covers the signature and the count; only the first 15 signature bytes
    // are compared. The directory must fit in what follows the count: in a 1000-byte file, 973
    // bytes remain, so a count of 28 (980 bytes) is rejected.
    if (!Fetch(0, kFmdSignatureSize + 4) || !ReadFmdRaw(signature, sizeof signature) ||
        std::memcmp(signature, expected.data(), expected.size()) != 0 || !ReadInt32(count) || count < 0 ||
        static_cast<uint64_t>(count) * kFmdEntrySize > size_ - position_) {
        CloseFmd();
        return;
    }
    count_ = count;
}

void FMDU::CloseFmd() {
    open_ = false;
    window_.clear();
    // Releases the window's memory, since the container stays closed between loads.
    window_.shrink_to_fit();
    windowBase_ = 0;
    size_ = 0;
    position_ = 0;
    count_ = 0;
}

bool FMDU::Fetch(uint64_t at, size_t count) {
    auto part = files_.ReadPart(FmdPath(), at, count);
    if (!part) {
        // An empty window makes InWindow fail for any non-zero count, so the next read fetches
        // again.
        window_.clear();
        return false;
    }
    window_ = std::move(*part);
    windowBase_ = at;
    return true;
}

bool FMDU::InWindow(uint64_t at, size_t count) const {
    // Checks count against the window size before subtracting, so no unsigned expression wraps.
    return at >= windowBase_ && count <= window_.size() && at - windowBase_ <= window_.size() - count;
}

void FMDU::SeekFmd(int64_t position) {
    // A negative position means the end of the file; a position past the end is clamped to the
    // size, so size_ - position_ never underflows.
    position_ = position < 0 ? size_ : std::min<uint64_t>(static_cast<uint64_t>(position), size_);
}

bool FMDU::ReadFmdRaw(uint8_t* out, size_t count) {
    if (!open_ || count > size_ - position_) return false;
    // On a miss, reads at least 4096 bytes from the position. Near the end of the file the fetch
    // returns fewer bytes, so InWindow is checked again.
    if (!InWindow(position_, count) && (!Fetch(position_, std::max(count, kReadAhead)) || !InWindow(position_, count)))
        return false;
    std::memcpy(out, window_.data() + (position_ - windowBase_), count);
    position_ += count;
    return true;
}

bool FMDU::ReadInt32(int32_t& value) {
    uint8_t bytes[4];
    if (!ReadFmdRaw(bytes, sizeof bytes)) return false;
    value = static_cast<int32_t>(tslink::GetLe32(bytes));
    return true;
}

uint8_t FMDU::ReadFmdByte() {
    uint8_t byte = 0;
    if (!ReadFmdRaw(&byte, 1)) return 0;
    // A failed read returns 0 without applying the XOR.
    return entry_.kind == kFmdKindXor ? static_cast<uint8_t>(byte ^ kFmdXorKey) : byte;
}

int32_t FMDU::FindFmdEntry(const std::string& name) {
    if (!open_) return 0;
    // The whole directory in one read.
    const uint64_t directory = kFmdSignatureSize + 4;
    if (!Fetch(directory, static_cast<size_t>(count_) * kFmdEntrySize)) return 0;
    SeekFmd(static_cast<int64_t>(directory));
    for (int32_t i = 0; i < count_; ++i) {
        uint8_t field[kFmdNameLength + 1];
        TFmdEntry e;
        if (!ReadFmdRaw(field, sizeof field) || !ReadInt32(e.offset) || !ReadInt32(e.length) || !ReadInt32(e.kind))
            return 0;
        // The length byte must equal the name's length, and a name longer than 22 characters never
        // matches.
        if (field[0] != name.size() || name.size() > kFmdNameLength ||
            std::memcmp(field + 1, name.data(), name.size()) != 0)
            continue;
        e.name = name;
        entry_ = e;
        index_ = i;
        SeekFmd(e.offset);
        // The first match wins. A zero-length entry returns 0, the same as no match.
        return e.length;
    }
    return 0;
}

bool FMDU::LoadCurrentEntry() {
    const TFmdEntry& e = entry_;
    if (e.kind != kFmdKindPlain && e.kind != kFmdKindXor) return false;
    if (e.offset < 0 || e.length < 0 || e.length > kFmdEntryBufferSize) return false;
    if (static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.length) > size_) return false;
    // The entry's bytes alone, in one read.
    if (e.length > 0 && !Fetch(static_cast<uint64_t>(e.offset), static_cast<size_t>(e.length))) return false;
    SeekFmd(e.offset);
    for (int32_t i = 0; i < e.length; ++i) buffer_[static_cast<size_t>(i)] = ReadFmdByte();
    // The stored last byte is not counted: an entry of length 1000 loads 999, although all 1000
    // bytes are in the buffer.
    loaded_ = e.length > 0 ? e.length - 1 : 0;
    return true;
}

bool FMDU::Load(const std::string& name) {
    loaded_ = 0;
    index_ = -1;
    entry_ = TFmdEntry();
    OpenFmd();
    // Because the length must be positive, a zero-length entry counts as not loaded.
    bool loaded = FindFmdEntry(name) > 0 && LoadCurrentEntry();
    CloseFmd();
    if (!loaded) loaded_ = 0;
    return loaded;
}

int32_t FMDU::LoadFmdEntry(const std::string& name) {
    Load(name);
    return loaded_;
}

int32_t FMDU::LoadFmdEntry(const std::string& name, FmdEntryNotice& notice) {
    if (!Load(name)) notice.MissingEntry(name);
    return loaded_;
}

}  // namespace rq
