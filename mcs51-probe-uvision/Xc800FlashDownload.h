// TS_XC800's flash download: AG_Init 0x313 builds a 64 KB image of the load from the host's
// download records and erases the flash sectors it touches through the monitor's erase mailbox;
// 0x314 programs the touched 32- or 64-byte chunks, verifies the records by reading the code back,
// and optionally restarts the target from 0. The sector layout is built in, by the chip found at
// connect (chip 5: 29 sectors, those below 0xA000 doubled, 64-byte chunks there).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/probe/DownloadWindows.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBXc800.h"

namespace xc800 {

class Xc800Engine;

struct TFlashSector {
    uint32_t first, last;
    uint8_t group, bit;
};
constexpr size_t kFlashSectorRows = 29;
extern const TFlashSector FlashSectorTable[kFlashSectorRows];

// Message numbers of the download.
enum FlashMessage : uint16_t {
    kMsgResetAndRun = 134,
    kMsgEraseDone = 165,
    kMsgEraseFailed = 166,
    kMsgRecordOutside = 167,
    kMsgProgramming = 168,
    kMsgWriteFailed = 169,
    kMsgWriteDone = 170,
    kMsgBytesProgrammed = 171,
    kMsgVerifying = 172,
    kMsgVerifyFailed = 173,
    kMsgVerifyDone = 174,
    kMsgBytesVerified = 175,
};

// The sector layout of a chip: its sectors with their addresses converted, and its chunk sizes.
struct SectorLayout {
    explicit SectorLayout(int32_t chipRegionId);
    std::vector<TFlashSector> sectors;  // first and last as programmed (doubled below 0xA000 on chip 5)
    bool large;
    uint32_t ChunkAt(uint32_t address) const { return large && address < 0xA000 ? 64 : 32; }
};

// The write and check offsets of the selected region row (the last one) that holds the address; 0
// when no row does.
uint32_t WriteOffset(const Xc800Selection& selection, uint32_t address);
uint32_t CheckOffset(const Xc800Selection& selection, uint32_t address);

class Xc800FlashDownload {
public:
    Xc800FlashDownload(tslink::DownloadHost& host, Xc800Engine& engine, mcs51::TDriverSettings& settings);

    // AG_Init 0x313: the image, then the erase when -F asks for it. kFailed when a record lies
    // outside the 64 KB code space or holds a byte that no flash sector of the part holds (the
    // image is then freed), or when the erase failed (the host does not go on).
    [[nodiscard]] tslink::FlashStatus BeginAndPrepare();
    // AG_Init 0x314: kDone, or kFailed after a failure (or without an image).
    [[nodiscard]] tslink::FlashStatus DownloadToFlash();

    // The steps, for tests. BuildFlashImage: false (with its error line) when a record lies
    // outside the code space or a byte of the load outside every sector of the part.
    [[nodiscard]] bool BuildFlashImage();
    std::array<uint8_t, 7> BuildEraseMask() const;
    [[nodiscard]] bool EraseFlash();
    [[nodiscard]] bool RequestFlashErase(uint8_t flags, uint16_t bits);
    // false when a chunk failed or the link was lost; failingSector: the sector (1-based) of the
    // last failing chunk, or where the lost link stopped the programming.
    [[nodiscard]] bool ProgramFlash(uint32_t& failingSector, uint32_t& programmed);
    // false at the first difference or a failed read; failing: the address.
    [[nodiscard]] bool VerifyFlashRange(uint32_t start, const uint8_t* data, uint32_t count, uint32_t& failing);
    void FreeFlashImage();
    bool HaveImage() const { return !image_.empty(); }
    const std::vector<uint8_t>& Image() const { return image_; }
    const std::vector<uint8_t>& Map() const { return map_; }

private:
    tslink::DownloadHost& host_;
    Xc800Engine& engine_;
    mcs51::TDriverSettings& settings_;
    std::vector<uint8_t> map_;
    std::vector<uint8_t> image_;
    tslink::DownloadSpans records_;
    uint32_t total_ = 0;
};

}  // namespace xc800
