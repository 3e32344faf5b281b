// The download windows of every probe driver's flash download: one window per used flash
// algorithm row of the settings, the overlap test between them, the program's bytes sorted into
// the first window that holds each address (a byte no window holds ends the sorting), and the
// check that shows the result in an error box. Beside them the download's host seam: messages,
// boxes, output lines, progress and the download records, which each host (uVision's output
// window and progress bar, the RDI console) implements once for every family.
//
// The family's values are parameters: the address space whose top ends every window, the message
// offset of the check's two messages and the form their address is written in (eight hex digits
// for ARM7, six for XC166's 24-bit addresses). The rows are any settings row type with Used(),
// start, size and offset.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/common/AddressSpace.h"

namespace tslink {

// The message numbers of a flash download, before the driver's offset.
enum DownloadMessage : uint16_t {
    kMsgResetAndRun = 134,
    kMsgAlgorithmRunFail = 159,
    kMsgOverlap = 160,
    kMsgNoAlgorithm = 161,
    kMsgEraseFailed = 164,
    kMsgEraseDone = 165,
    kMsgAlgorithmFileError = 166,
    kMsgAlgorithmTypeError = 167,
    kMsgProgramming = 168,
    kMsgWriteFailedAt = 169,
    kMsgWriteDone = 170,
    kMsgBytesProgrammed = 171,
    kMsgVerifying = 172,
    kMsgVerifyFailedAt = 173,
    kMsgVerifyDone = 174,
    kMsgBytesVerified = 175,
    kMsgAlgorithmRamError = 176,
    kMsgErasing = 177,
};

constexpr size_t kDownloadWindows = 16;

// One download window: a flash algorithm row's addresses with the bytes the download puts there.
struct TDownloadRange {
    bool used = false;
    bool allocated = false;
    uint32_t first = 0, last = 0;  // inclusive
    std::vector<uint8_t> written;  // 1 where the download writes
    std::vector<uint8_t> data;
    uint64_t Length() const { return uint64_t(last) - first + 1; }
    bool Holds(uint32_t address) const { return address >= first && address <= last; }
};

// A run of the program's bytes at their target addresses.
struct DownloadSpan {
    uint32_t start = 0;
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};
using DownloadSpans = std::vector<DownloadSpan>;

// Download window check codes (what AG_Init 0x313 answers the host after the check).
enum DownloadCheck : uint32_t { kRangesOk = 0, kRangesOverlap = 1, kOutsideRanges = 2 };

// How a flash download, or one of its steps, ended. The host is answered its number (AG_Init
// 0x313 and 0x314: 0 done, 1 failed).
enum class FlashStatus : uint32_t { kDone = 0, kFailed = 1 };
constexpr bool Failed(FlashStatus status) { return status != FlashStatus::kDone; }
constexpr uint32_t HostAnswer(FlashStatus status) { return uint32_t(status); }
constexpr uint32_t HostAnswer(DownloadCheck check) { return uint32_t(check); }

// What a flash download needs of the driver's host.
class DownloadHost {
public:
    virtual ~DownloadHost() = default;
    virtual std::string MessageText(uint16_t number) = 0;  // UTF-8
    // A text the host gave in its ANSI code page (a path of the settings), as UTF-8.
    virtual std::string FromHostText(const std::string& ansi) { return ansi; }
    // A modal error dialog with a single Yes button.
    virtual void ErrorBox(const std::string& text) = 0;
    virtual void OutputLine(const std::string& text) = 0;
    virtual void ProgressStart(const std::string& text) = 0;
    virtual void ProgressSet(uint32_t percent) = 0;  // at most 100
    virtual void ProgressEnd() = 0;
    // The host's download records as spans, from the first, and the byte count of the whole
    // download (the progress's 100 %). A host that hands over no records (the RDI write frame)
    // has none.
    virtual DownloadSpans DownloadRecords(uint32_t& total) {
        total = 0;
        return {};
    }
};

// The progress of done bytes of a download of total bytes: at most 100, and 100 for an empty one.
uint32_t DownloadPercent(uint64_t done, uint32_t total);

using AddressForm = std::string (*)(uint32_t);

struct DownloadWindowParams {
    AddressSpace space;                     // a window that runs past its top ends there
    uint16_t messageOffset = 0;             // added to messages 160 and 161 (RDI: 500)
    AddressForm addressForm = FormatHex0x;  // their address (XC166: FormatHex0x24)
    uint32_t maxWindowBytes = 64u << 20;    // largest window whose buffers are allocated
    // A row that runs past the top of the space gets no window (else its window ends there).
    bool noWindowPastTop = false;
};

// A settings row as the windows read it.
struct WindowRow {
    bool used = false;
    uint32_t start = 0, size = 0, offset = 0;
};
using WindowRows = std::array<WindowRow, kDownloadWindows>;

// The windows of a settings row table (at most kDownloadWindows rows).
template <class Rows>
WindowRows WindowRowsOf(const Rows& rows) {
    static_assert(std::tuple_size<Rows>::value <= kDownloadWindows, "more rows than download windows");
    WindowRows out{};
    for (size_t i = 0; i < rows.size(); ++i)
        out[i] = {rows[i].Used(), uint32_t(rows[i].start), uint32_t(rows[i].size), uint32_t(rows[i].offset)};
    return out;
}

class DownloadWindows {
public:
    explicit DownloadWindows(DownloadWindowParams params = {}) : params_(params) {}

    // Frees the windows' buffers, builds the windows of the used rows (first = start + offset,
    // modulo 2^32; a row of size 0 has none; a window ends at the top of the space, and a row
    // that starts past it has none) and tests them for overlap in row order: kRangesOverlap with
    // the first address two windows share, else kRangesOk.
    [[nodiscard]] DownloadCheck PrepareRanges(const WindowRows& rows, uint32_t& address);
    // Stores bytes into the first window (in row order) holding each address, allocating a
    // window's buffers on its first byte; kOutsideRanges with the first address no window holds
    // (bytes before it stay stored). A window above maxWindowBytes, or whose buffers cannot be
    // allocated, holds no byte.
    [[nodiscard]] DownloadCheck StoreBytes(uint32_t address, const uint8_t* data, uint32_t count, uint32_t& failure);
    // PrepareRanges, then every span stored, up to the first failure.
    [[nodiscard]] DownloadCheck BuildDownloadRanges(const WindowRows& rows, const DownloadSpans& spans,
                                                    uint32_t& address);
    // BuildDownloadRanges with message 160 or 161 and the address in an error box on failure;
    // the check code.
    [[nodiscard]] DownloadCheck CheckDownloadRanges(const WindowRows& rows, const DownloadSpans& spans,
                                                    DownloadHost& host);
    // The box text of a failed check: the message of the code and the address in the driver's
    // form.
    std::string CheckText(DownloadHost& host, DownloadCheck code, uint32_t address) const;
    void FreeDownloadRanges();

    const std::array<TDownloadRange, kDownloadWindows>& Ranges() const { return ranges_; }
    const DownloadWindowParams& Params() const { return params_; }

private:
    bool Allocate(TDownloadRange& range);

    DownloadWindowParams params_;
    std::array<TDownloadRange, kDownloadWindows> ranges_;
};

}  // namespace tslink
