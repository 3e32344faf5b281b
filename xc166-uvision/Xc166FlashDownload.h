// The XC166 flash download (AG_Init 0x313 and 0x314): the download windows of the settings rows,
// then on the chip itself: a small loader and the algorithm's kind-2 segments of a record-format
// .FLX file placed in target RAM and started through OCDS, and one operation at a time handed to
// the loader through a mailbox in target RAM (start, erase sector, program page, finish), each
// waited for by polling the mailbox. Erase, program, verify and reset-and-run follow the -F bits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/agdi/AgdiDownloadHost.h"
#include "link/probe/DownloadWindows.h"
#include "link/common/FlxReader.h"

namespace xc166 {

class Xc166Driver;

// The mailbox in target RAM.
constexpr uint32_t kMailboxState = 0xFBF2, kMailboxFlag = 0xFBF4, kMailboxOperation = 0xFBF6,
                   kMailboxParameters = 0xFBF8;
constexpr uint16_t kLoaderReady = 13;
constexpr uint32_t kLoaderAddress = 0xE00000, kLoaderBlockAddress = 0xE003B0;
constexpr uint32_t kMailboxPolls = 100;
constexpr uint32_t kPollPauseMs = 1;
constexpr uint32_t kSectorEraseMs = 200;
constexpr size_t kMaxSectors = 512;
constexpr uint32_t kParameterWords = 1024;
// The largest program page: its words and the four header words fit a block write's count byte.
constexpr uint32_t kMaxPageBytes = 502;

struct TXcSector {
    bool used = false;
    bool needsErase = false;
    uint32_t first = 0, last = 0;  // absolute
    int32_t start = 0;             // as the sector table gives it
};

// The checksum of a mailbox operation: the high byte of parameter word 1 made so that the byte sum
// of the operation word and the first n parameter words is 0 modulo 256.
void SetMailboxChecksum(uint16_t* parameters, uint16_t operationWord, uint32_t n);

class Xc166FlashDownload {
public:
    explicit Xc166FlashDownload(Xc166Driver& driver);
    // Hooks AG_Init 0x313 and 0x314 into the driver.
    void Install();

    [[nodiscard]] tslink::DownloadCheck CheckDownloadRanges(const tslink::DownloadSpans& spans);
    // kDone on success, kFailed on failure. A core left running by an earlier reset and run is halted
    // first. Afterwards the memory cache and the register block are stale, and the loader is
    // halted and the pc read back, unless the download ended with reset and run: the program then
    // runs until the next access halts it.
    [[nodiscard]] tslink::FlashStatus DownloadToFlash(const tslink::DownloadSpans& spans, uint32_t total);

    // The steps, for the tests.
    void WriteTargetRam(const uint8_t* source, uint32_t address, uint32_t length);
    [[nodiscard]] tslink::FlashStatus LoadFlashLoader();
    [[nodiscard]] tslink::FlashStatus CallMailbox(uint16_t code, uint32_t address, const uint16_t* data,
                                                  uint32_t words);
    [[nodiscard]] tslink::FlashStatus BuildSectorList(size_t row, uint32_t offset);
    uint32_t FindPageSize(uint32_t deviceAddress) const;
    [[nodiscard]] tslink::FlashStatus EraseFlash();
    [[nodiscard]] tslink::FlashStatus ProgramFlash(uint32_t& failure);
    [[nodiscard]] tslink::FlashStatus VerifyFlashRange(uint32_t address, const uint8_t* data, uint32_t length,
                                                       uint32_t& failure);

    const std::array<TXcSector, kMaxSectors>& Sectors() const { return sectors_; }
    tslink::FlxReader& Reader() { return reader_; }
    tslink::DownloadWindows& Windows() { return windows_; }

private:
    // Loads the row's algorithm; 0, or the message that refuses it (166, 167) after its box.
    [[nodiscard]] uint16_t LoadRowAlgorithm(size_t row);
    // Every used window's algorithm loads, has a supported type, a sector list, and page runs
    // that cover the window (sizes even, 2 to 502 bytes); kFailed after the box.
    [[nodiscard]] tslink::FlashStatus CheckAlgorithms();
    [[nodiscard]] tslink::FlashStatus EraseSectors();
    [[nodiscard]] tslink::FlashStatus ProgramPages(const tslink::TDownloadRange& range, uint32_t base,
                                                   uint32_t& failure);
    [[nodiscard]] bool CollectPageBytes(const tslink::TDownloadRange& range, uint32_t current, uint32_t base,
                                        uint32_t& pageSize, uint32_t& written);
    [[nodiscard]] bool PollWord(uint32_t address, uint16_t until, bool notZero);
    void Fail159();
    void ResetAndRun();
    bool SupportedType() const;
    std::string MessageText(uint16_t number) { return host_.MessageText(number); }

    Xc166Driver& driver_;
    tslink::AgdiDownloadHost host_;
    tslink::FlxReader reader_;
    tslink::DownloadWindows windows_;
    std::array<TXcSector, kMaxSectors> sectors_{};
    std::array<uint16_t, kParameterWords> parameters_{};
    uint32_t firstRecordAddress_ = 0;
    uint64_t done_ = 0;
    uint32_t total_ = 0;
};

}  // namespace xc166
