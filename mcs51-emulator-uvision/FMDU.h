// The firmware container RQ.FMD: a signature, a directory of named entries and their data,
// stored through a per-kind byte transform. The reader loads one entry at a time into a
// 2,000,000-byte buffer; the container is opened and closed around each load. It reads only what
// it needs of the file: the signature and count, the directory, and the entry's own bytes.
//
// File layout (integers little-endian):
//   0   23 bytes  signature: length byte 14, "RQ.FMD", 1A 01 00 00 20 05 09 03 (rest not examined)
//   23  int32     entry count
//   27  35 bytes per entry: name (length byte and up to 22 characters), data offset (int32, from
//                 the start of the file), data length (int32), kind (int32)
// The data of an entry ends with one extra byte that is read but not counted.
// Kinds: 0 stored as is, 1 each byte XOR 0xA5; an entry of any other kind is not loaded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace rq {

constexpr size_t kFmdSignatureSize = 23;
constexpr size_t kFmdEntrySize = 35;
constexpr size_t kFmdNameLength = 22;
constexpr int32_t kFmdEntryBufferSize = 2000000;
constexpr int32_t kFmdKindPlain = 0;
constexpr int32_t kFmdKindXor = 1;
constexpr uint8_t kFmdXorKey = 0xA5;
extern const char kFmdFileName[];  // "RQ.FMD"

// The expected signature field: length byte and characters.
const std::string& FmdSignature();

struct TFmdEntry {
    std::string name;
    int32_t offset = 0;
    int32_t length = 0;
    int32_t kind = 0;
};

// What the loader shows when an entry it was asked for with its message is missing or cannot
// be loaded.
class FmdEntryNotice {
public:
    virtual ~FmdEntryNotice() = default;
    virtual void MissingEntry(const std::string& name) = 0;
};

// The driver's notice: one information box with messages 831 and 832.
class FmdEntryBox : public FmdEntryNotice {
public:
    FmdEntryBox(ui::Backend& backend, const tslink::Messages& messages) : backend_(backend), messages_(messages) {}
    void MissingEntry(const std::string& name) override;

private:
    ui::Backend& backend_;
    const tslink::Messages& messages_;
};

class FMDU {
public:
    // dataFolder ends with a backslash; the container is dataFolder + "RQ.FMD".
    FMDU(platform::Files& files, std::string dataFolder);
    FMDU(const FMDU&) = delete;
    FMDU& operator=(const FMDU&) = delete;

    void SetDataFolder(const std::string& dataFolder) { dataFolder_ = dataFolder; }
    std::string FmdPath() const { return dataFolder_ + kFmdFileName; }

    // True when the container exists and is not empty; keeps its size.
    bool FmdExists();
    // Opens the container and checks its signature and directory size; IsOpen() tells the outcome.
    void OpenFmd();
    void CloseFmd();
    bool IsOpen() const { return open_; }
    int32_t EntryCount() const { return open_ ? count_ : 0; }

    // Looks the name up (length and characters compared exactly). On a match the entry becomes
    // the current one, the position moves to its data and its length is returned; otherwise 0.
    int32_t FindFmdEntry(const std::string& name);
    const TFmdEntry& CurrentEntry() const { return entry_; }
    int32_t CurrentIndex() const { return index_; }

    // Loads the entry into the buffer and returns the loaded length (its length less the extra
    // last byte). Missing, outside the file, longer than the buffer, of an unknown kind, or a
    // container that does not open: nothing is loaded (length 0). The container is closed after.
    int32_t LoadFmdEntry(const std::string& name);
    // The same, and the notice is shown when nothing could be loaded.
    int32_t LoadFmdEntry(const std::string& name, FmdEntryNotice& notice);

    void SeekFmd(int64_t position);
    // One byte of the current entry's data through its kind's transform; 0 past the end.
    uint8_t ReadFmdByte();
    // Raw bytes for the signature and the directory; false (and nothing moved) past the end.
    bool ReadFmdRaw(uint8_t* out, size_t count);

    const uint8_t* EntryData() const { return buffer_.get(); }
    // The entry buffer itself: the emulator commands send images from it and prepare their
    // preambles in its first bytes.
    uint8_t* EntryBuffer() { return buffer_.get(); }
    int32_t LoadedLength() const { return loaded_; }
    int64_t FileSizeAtCheck() const { return sizeAtCheck_; }

private:
    bool ReadInt32(int32_t& value);
    bool LoadCurrentEntry();
    bool Load(const std::string& name);
    // Reads count bytes of the container from at into the window (fewer at its end).
    bool Fetch(uint64_t at, size_t count);
    bool InWindow(uint64_t at, size_t count) const;

    platform::Files& files_;
    std::string dataFolder_;
    bool open_ = false;
    uint64_t size_ = 0;            // of the open container
    std::vector<uint8_t> window_;  // the part of it in memory
    uint64_t windowBase_ = 0;
    uint64_t position_ = 0;
    int32_t count_ = 0;
    TFmdEntry entry_;
    int32_t index_ = -1;
    int64_t sizeAtCheck_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t loaded_ = 0;
};

}  // namespace rq
