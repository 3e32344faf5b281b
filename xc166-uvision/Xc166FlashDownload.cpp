/*
 * Writes a download into flash through a loader program on the target. Each pass checks every used
 * row's algorithm first, then for each row loads its algorithm file, builds the sector and page
 * tables from its header, puts the loader into target RAM and drives it through the mailbox words:
 * the parameter block, the operation word, the flag and the state. DownloadToFlash runs the erase,
 * program and verify passes in that order under ProbeLock. parameters_, sectors_ and the done_ and
 * total_ progress counters are shared between the passes. Every exit ends with the engine's
 * AfterDownload.
 */
#include "xc166-uvision/Xc166FlashDownload.h"

#include <algorithm>
#include <mutex>

#include "data/xc166/Xc166Images.h"
#include "link/probe/AG_DLL_DEF.h"
#include "xc166-uvision/Xc166Driver.h"

namespace xc166 {

using tslink::Failed;
using tslink::FlashStatus;

namespace {
using tslink::TDownloadRange;
using tslink::TXcSectorPair;

// Pairs match on both size and start; this is how the table's end markers are found.
bool Is(const TXcSectorPair& p, const TXcSectorPair& q) { return p.size == q.size && p.start == q.start; }

tslink::DownloadWindowParams WindowParams() {
    tslink::DownloadWindowParams p;
    p.space = tslink::AddressSpace{kTopAddress, 0};
    p.addressForm = tslink::FormatHex0x24;
    return p;
}

// The first pair (-1, -1) of the sector table, or kXcSectorPairs.
size_t PageRunsEnd(const tslink::TXcAlgorithmHeader& h) {
    // The header's pairs are page runs up to this marker, then sector runs up to kXcSectorRunsEnd;
    // 0 means the table has no page runs.
    for (size_t i = 0; i < tslink::kXcSectorPairs; ++i)
        if (Is(h.SectorPair(i), tslink::kXcPageRunsEnd)) return i;
    return tslink::kXcSectorPairs;
}
}  // namespace

// Makes every byte of the operation word and of the first n parameter words sum to 0 modulo 256,
// with the checksum in the high byte of word 1. For example, operation word 0x0104 with words
// {0x2000, 0x0001, 0x0010, 0x0001, 0x0000} sums to 0x37, so word 1 becomes 0xC901.
void SetMailboxChecksum(uint16_t* parameters, uint16_t operationWord, uint32_t n) {
    parameters[1] &= 0x00FF;
    uint32_t sum = (operationWord & 0xFF) + (operationWord >> 8);
    for (uint32_t i = 0; i < n; ++i) sum += (parameters[i] & 0xFF) + (parameters[i] >> 8);
    parameters[1] = uint16_t(parameters[1] | ((0x100 - (sum & 0xFF)) & 0xFF) << 8);
}

Xc166FlashDownload::Xc166FlashDownload(Xc166Driver& driver)
    : driver_(driver), host_(driver), reader_(driver.Files()), windows_(WindowParams()) {}

// Both hooks ask the host for its records afresh on each call, so a check and a later run never
// share stale spans.
void Xc166FlashDownload::Install() {
    driver_.Extensions().checkDownload = [this](void*) {
        uint32_t total = 0;
        return tslink::HostAnswer(CheckDownloadRanges(host_.DownloadRecords(total)));
    };
    driver_.Extensions().runDownload = [this](void*) {
        uint32_t total = 0;
        const tslink::DownloadSpans spans = host_.DownloadRecords(total);
        return tslink::HostAnswer(DownloadToFlash(spans, total));
    };
}

tslink::DownloadCheck Xc166FlashDownload::CheckDownloadRanges(const tslink::DownloadSpans& spans) {
    return windows_.CheckDownloadRanges(tslink::WindowRowsOf(driver_.Settings().rows), spans, host_);
}

// ---------------------------------------------------------------------------------------------
// The loader and the mailbox

void Xc166FlashDownload::WriteTargetRam(const uint8_t* source, uint32_t address, uint32_t length) {
    // The status goes into the engine's command error, so the check after the loader's writes sees
    // any write that failed.
    driver_.Engine().Collect(driver_.Engine().Memory().WriteWordsDirect(address, source, length));
}

// Every loader and mailbox failure shows this box before it returns kFailed.
void Xc166FlashDownload::Fail159() { host_.ErrorBox(MessageText(tslink::kMsgAlgorithmRunFail)); }

// Gives up after kMailboxPolls reads, or at once when the command error is already set; the third
// argument is unused.
bool Xc166FlashDownload::PollWord(uint32_t address, uint16_t until, bool) {
    Xc166Engine& e = driver_.Engine();
    for (uint32_t i = 0; i < kMailboxPolls && e.TargetCommandError() == 0; ++i) {
        if (e.ReadOcds(address) == until) return true;
        driver_.Clock().SleepMs(kPollPauseMs);
    }
    return false;
}

FlashStatus Xc166FlashDownload::LoadFlashLoader() {
    Xc166Engine& e = driver_.Engine();
    e.ClearCommandError();
    // A running core (a program left running by reset and run, or the loader of the pass before)
    // is halted before anything is written: a program would change the loader's bytes in PSRAM
    // and execute them. The halt's status is not collected, as the connect's is not.
    if (e.ReadOcds(kDebugStatus) & 1) {
        (void)e.Commands().XcCommand44();
        // A halt counts once any of the halt bits shows; a link error also ends the wait.
        bool halted = false;
        for (uint32_t i = 0; i < kMailboxPolls && !halted && e.TargetCommandError() == 0; ++i) {
            halted = (e.ReadOcds(kDebugStatus) & kHaltBits) != 0;
            if (!halted) driver_.Clock().SleepMs(kPollPauseMs);
        }
        if (!halted) {
            Fail159();
            return FlashStatus::kFailed;
        }
    }
    // The loader, its block and then every non-empty segment of kind 2 from the algorithm file,
    // each at the address it carries.
    WriteTargetRam(data::xc166_loader, kLoaderAddress, data::xc166_loader_size);
    WriteTargetRam(data::xc166_loader_block, kLoaderBlockAddress, data::xc166_loader_block_size);
    for (const tslink::TFlxSegment& s : reader_.Segments())
        if (s.kind == 2 && s.length) WriteTargetRam(reader_.SegmentData(s), s.Address(), s.length);
    if (e.TargetCommandError()) {
        Fail159();
        return FlashStatus::kFailed;
    }
    // The core starts at the loader. The breakpoint registers are cleared so that no break left
    // armed stops it, and the mailbox words are zeroed before the status write of 0 lets it run.
    e.Collect(e.Commands().XcWritePc(kLoaderAddress));
    e.WriteOcds(kOcdsF0F4, 1);
    e.WriteOcds(kOcdsF0F2, 0);
    e.WriteOcds(kDebugSetup, 0xF800);
    e.ReadOcds(kDebugStatus);
    e.ClearBreakpointRegisters();
    e.WriteOcds(kMailboxState, 0);
    e.WriteOcds(kMailboxFlag, 0);
    e.WriteOcds(kMailboxOperation, 0);
    e.WriteOcds(kDebugStatus, 0);
    e.ReadOcds(kDebugStatus);
    bool started = false;
    for (uint32_t i = 0; i < kMailboxPolls && !started && e.TargetCommandError() == 0; ++i) {
        // The loader counts as started when any bit of this mask shows in the debug status.
        started = (e.ReadOcds(kDebugStatus) & 0xFF87) != 0;
        if (!started) driver_.Clock().SleepMs(kPollPauseMs);
    }
    // Setting the error here makes the handshake's polls return at once, so the start failure is
    // reported by the check below.
    if (!started) e.FailCommand();
    // The handshake: the loader clears the flag and reports ready.
    e.WriteOcds(kMailboxFlag, 1);
    (void)PollWord(kMailboxFlag, 0, false);  // the state's poll decides
    if (!PollWord(kMailboxState, kLoaderReady, false)) e.FailCommand();
    if (e.TargetCommandError()) {
        Fail159();
        return FlashStatus::kFailed;
    }
    // The first request: the algorithm's start code at the download's first record address, with
    // no data.
    return CallMailbox(reader_.Header().StartCode(), firstRecordAddress_, nullptr, 0);
}

// Word 0 is the address's low 16 bits, word 1 the word count (at least 1, checksum in its high
// byte), word 2 the code, word 3 a 1, and then the data or a single 0. For address 0x012000 with
// no data, n is 5 and the operation word is 0x0104.
FlashStatus Xc166FlashDownload::CallMailbox(uint16_t code, uint32_t address, const uint16_t* data, uint32_t words) {
    Xc166Engine& e = driver_.Engine();
    words = std::min(words, kParameterWords - 4);
    parameters_[0] = uint16_t(address);
    parameters_[1] = uint16_t(words ? words : 1);
    parameters_[2] = code;
    parameters_[3] = 1;
    if (words) {
        // ProgramPages hands over parameters_ + 4 itself, so in that case the copy is skipped.
        if (data != parameters_.data() + 4) std::copy(data, data + words, parameters_.begin() + 4);
    } else {
        parameters_[4] = 0;
    }
    const uint32_t n = 4 + (words ? words : 1);
    const uint16_t w = uint16_t(((address >> 16) & 0xFF) << 8 | 4);
    SetMailboxChecksum(parameters_.data(), w, n);
    uint8_t out = 0;
    e.Collect(e.Commands().XcWriteBlock(kMailboxParameters, parameters_.data(), n, out));
    // The operation word before the flag: a loader takes the request when it sees the flag.
    e.WriteOcds(kMailboxOperation, w);
    e.WriteOcds(kMailboxFlag, 1);
    (void)PollWord(kMailboxFlag, 0, false);  // the state's poll decides
    // The request is done when the loader sets the state back to 0.
    if (!PollWord(kMailboxState, 0, false)) e.FailCommand();
    if (e.TargetCommandError()) {
        Fail159();
        return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

// ---------------------------------------------------------------------------------------------
// The algorithm's tables

bool Xc166FlashDownload::SupportedType() const {
    // Only device types 1, 3 and 5 are accepted by every pass.
    const uint16_t t = reader_.Header().DeviceType();
    return t == 1 || t == 3 || t == 5;
}

// Loads the row's name plus .FLX from the tool folder into reader_, replacing the algorithm loaded
// before it. Returns the message number on failure and 0 on success.
uint16_t Xc166FlashDownload::LoadRowAlgorithm(size_t row) {
    const TXcFlashRow& r = driver_.Settings().rows[row];
    reader_.SetToolFolder(driver_.Settings().uvPath);
    const std::string name = r.name + ".FLX";
    if (reader_.LoadFlxAlgorithm(name)) {
        host_.ErrorBox(MessageText(tslink::kMsgAlgorithmFileError) + host_.FromHostText(reader_.AlgorithmPath(name)));
        return tslink::kMsgAlgorithmFileError;
    }
    return 0;
}

// Each sector run repeats sectors of its size from its start up to the next run's start, or to the
// device size for the last run. For example, runs (0, 0x2000) and (0x8000, 0x8000) with a size of
// 0x10000 and a base of 0xC00000 give four sectors below 0xC08000 and one sector from 0xC08000 to
// 0xC0FFFF. first and last are absolute; start keeps the table offset.
FlashStatus Xc166FlashDownload::BuildSectorList(size_t row, uint32_t offset) {
    sectors_ = {};
    const tslink::TXcAlgorithmHeader& h = reader_.Header();
    const size_t p = PageRunsEnd(h);
    if (p >= tslink::kXcSectorPairs) return FlashStatus::kFailed;
    const int64_t base = int64_t(h.DeviceBase()) + offset;
    size_t count = 0;
    bool ended = false;
    for (size_t i = p + 1; i < tslink::kXcSectorPairs; ++i) {
        const TXcSectorPair run = h.SectorPair(i);
        if (Is(run, tslink::kXcSectorRunsEnd)) {
            ended = true;
            break;
        }
        const TXcSectorPair next = h.SectorPair(i + 1);
        const int64_t end = Is(next, tslink::kXcSectorRunsEnd) ? int64_t(h.DeviceSize()) : int64_t(next.start);
        if (run.size <= 0) return FlashStatus::kFailed;
        for (int64_t a = run.start; a < end; a += run.size) {
            if (count == kMaxSectors) return FlashStatus::kFailed;
            TXcSector& s = sectors_[count++];
            s.used = true;
            s.first = uint32_t(a + base);
            s.last = uint32_t(a + base + run.size - 1);
            s.start = int32_t(a);
        }
    }
    // A table without the closing marker is rejected, like a size of zero or less or more than
    // kMaxSectors sectors.
    if (!ended) return FlashStatus::kFailed;
    const TDownloadRange& range = windows_.Ranges()[row];
    if (!range.allocated) return FlashStatus::kDone;
    for (TXcSector& s : sectors_) {
        if (!s.used) continue;
        // Only the overlap of the sector with the row's range is scanned, and the scan stops at
        // its first written byte.
        const uint64_t lo = std::max<uint64_t>(s.first, range.first), hi = std::min<uint64_t>(s.last, range.last);
        for (uint64_t a = lo; a <= hi && lo <= hi && !s.needsErase; ++a)
            if (range.written[size_t(a - range.first)]) s.needsErase = true;
    }
    return FlashStatus::kDone;
}

// Takes the last page run whose start is at or below the device-relative address. With runs (0,
// 128) and (0x8000, 256), address 0x9000 gives 256 and 0x100 gives 128. It returns 0 when no run
// covers the address or the size is not positive.
uint32_t Xc166FlashDownload::FindPageSize(uint32_t deviceAddress) const {
    const tslink::TXcAlgorithmHeader& h = reader_.Header();
    const size_t p = PageRunsEnd(h);
    if (p == 0 || p >= tslink::kXcSectorPairs) return 0;
    for (size_t i = p; i-- > 0;) {
        const TXcSectorPair run = h.SectorPair(i);
        if (int64_t(run.start) <= int64_t(deviceAddress)) return run.size > 0 ? uint32_t(run.size) : 0;
    }
    return 0;
}

// Checks every row before any row is erased or programmed: a loadable file, a supported type, a
// sector list that builds, and page runs with an end marker. Each page must be positive, even and
// at most kMaxPageBytes, and the range's first address must have a page.
FlashStatus Xc166FlashDownload::CheckAlgorithms() {
    const auto& ranges = windows_.Ranges();
    for (size_t row = 0; row < ranges.size(); ++row) {
        const TDownloadRange& range = ranges[row];
        if (!range.used || !range.allocated) continue;
        if (LoadRowAlgorithm(row)) return FlashStatus::kFailed;
        bool good = SupportedType() && !Failed(BuildSectorList(row, uint32_t(driver_.Settings().rows[row].offset)));
        const tslink::TXcAlgorithmHeader& h = reader_.Header();
        const size_t p = PageRunsEnd(h);
        good = good && p > 0 && p < tslink::kXcSectorPairs;
        for (size_t i = 0; good && i < p; ++i) {
            const int32_t size = h.SectorPair(i).size;
            good = size > 0 && size % 2 == 0 && uint32_t(size) <= kMaxPageBytes;
        }
        const uint32_t base = h.DeviceBase() + uint32_t(driver_.Settings().rows[row].offset);
        good = good && FindPageSize(range.first - base) != 0;
        if (!good) {
            host_.ErrorBox(MessageText(tslink::kMsgAlgorithmTypeError));
            return FlashStatus::kFailed;
        }
    }
    return FlashStatus::kDone;
}

// ---------------------------------------------------------------------------------------------
// Erase

FlashStatus Xc166FlashDownload::EraseSectors() {
    // The loader is loaded again for each row, since each row brings its own algorithm segments.
    if (Failed(LoadFlashLoader())) return FlashStatus::kFailed;
    const uint16_t code = reader_.Header().EraseCode();
    for (const TXcSector& s : sectors_) {
        if (!s.used || !s.needsErase) continue;
        // Word 0 is the sector's start as the table gives it; the operation word takes the
        // absolute address's segment.
        if (Failed(CallMailbox(code, (s.first & 0xFF0000) | (uint32_t(s.start) & 0xFFFF), nullptr, 0)))
            return FlashStatus::kFailed;
        // Each erase request is followed by this pause.
        driver_.Clock().SleepMs(kSectorEraseMs);
    }
    return FlashStatus::kDone;
}

// CheckAlgorithms leaves only the last row's algorithm in reader_, so each row is loaded again and
// its sectors_ rebuilt before it is erased.
FlashStatus Xc166FlashDownload::EraseFlash() {
    if (Failed(CheckAlgorithms())) return FlashStatus::kFailed;
    const auto& ranges = windows_.Ranges();
    for (size_t row = 0; row < ranges.size(); ++row) {
        if (!ranges[row].used || !ranges[row].allocated) continue;
        if (LoadRowAlgorithm(row)) return FlashStatus::kFailed;
        if (Failed(BuildSectorList(row, uint32_t(driver_.Settings().rows[row].offset))) || !SupportedType()) {
            host_.ErrorBox(MessageText(tslink::kMsgAlgorithmTypeError));
            return FlashStatus::kFailed;
        }
        if (Failed(EraseSectors())) return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

// ---------------------------------------------------------------------------------------------
// Program

bool Xc166FlashDownload::CollectPageBytes(const TDownloadRange& range, uint32_t current, uint32_t base,
                                          uint32_t& pageSize, uint32_t& written) {
    // The page buffer is parameters_ from word 4 on, filled first with the erased value so that
    // gaps program as erased. Even bytes go low and odd bytes high: with page size 4 and erased
    // 0xFFFF, 0xAA at +0 and 0xBB at +3 give 0xFFAA 0xBBFF and a written count of 2.
    pageSize = FindPageSize(current - base);
    const uint16_t erased = reader_.Header().ErasedValue();
    std::fill(parameters_.begin() + 4, parameters_.begin() + 4 + pageSize / 2, erased);
    written = 0;
    for (uint32_t i = 0; i < pageSize; ++i) {
        const uint64_t a = uint64_t(current) + i;
        // Bytes beyond the range count as not written.
        if (a > range.last || !range.written[size_t(a - range.first)]) continue;
        uint16_t& word = parameters_[4 + i / 2];
        const uint8_t byte = range.data[size_t(a - range.first)];
        word = (i & 1) ? uint16_t((word & 0x00FF) | byte << 8) : uint16_t((word & 0xFF00) | byte);
        ++written;
    }
    return written != 0;
}

FlashStatus Xc166FlashDownload::ProgramPages(const TDownloadRange& range, uint32_t base, uint32_t& failure) {
    if (Failed(LoadFlashLoader())) {
        failure = range.first;
        return FlashStatus::kFailed;
    }
    const uint16_t code = reader_.Header().ProgramCode();
    for (uint64_t current = range.first; current <= range.last;) {
        uint32_t pageSize = 0, written = 0;
        // A page with no written byte sends no request.
        if (CollectPageBytes(range, uint32_t(current), base, pageSize, written) &&
            Failed(CallMailbox(code, uint32_t(current), parameters_.data() + 4, pageSize / 2))) {
            failure = uint32_t(current);
            return FlashStatus::kFailed;
        }
        // A page size of 0 would never move current on, so the address counts as a failure.
        if (pageSize == 0) {
            failure = uint32_t(current);
            return FlashStatus::kFailed;
        }
        // Only written bytes count toward the progress, matching the total the host gave.
        done_ += written;
        host_.ProgressSet(tslink::DownloadPercent(done_, total_));
        current += pageSize;
    }
    return FlashStatus::kDone;
}

FlashStatus Xc166FlashDownload::ProgramFlash(uint32_t& failure) {
    if (Failed(CheckAlgorithms())) {
        failure = firstRecordAddress_;
        return FlashStatus::kFailed;
    }
    const auto& ranges = windows_.Ranges();
    for (size_t row = 0; row < ranges.size(); ++row) {
        const TDownloadRange& range = ranges[row];
        if (!range.used || !range.allocated) continue;
        // Failures of this row that come before any page is programmed report the range's first
        // address.
        failure = range.first;
        if (LoadRowAlgorithm(row)) return FlashStatus::kFailed;
        if (!SupportedType()) {
            host_.ErrorBox(MessageText(tslink::kMsgAlgorithmTypeError));
            return FlashStatus::kFailed;
        }
        const uint32_t base = reader_.Header().DeviceBase() + uint32_t(driver_.Settings().rows[row].offset);
        if (Failed(ProgramPages(range, base, failure))) return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

// ---------------------------------------------------------------------------------------------
// Verify

FlashStatus Xc166FlashDownload::VerifyFlashRange(uint32_t address, const uint8_t* data, uint32_t length,
                                                 uint32_t& failure) {
    Xc166Engine& e = driver_.Engine();
    const uint64_t first = address, last = uint64_t(address) + length;
    // last is exclusive, and reads are made in whole words: address 0x1001 with length 3 reads
    // 0x1000 to 0x1003 and compares 0x1001 to 0x1003.
    const uint64_t start = first & ~1ull, end = (last + 1) & ~1ull;
    for (uint64_t c = start; c < end; c += XcMemory::kDirectChunk) {
        const uint32_t n = uint32_t(std::min<uint64_t>(XcMemory::kDirectChunk, end - c));
        uint16_t words[XcMemory::kDirectChunk / 2] = {};
        uint32_t count = 0;
        const uint8_t status = e.Commands().XcReadBlock(uint32_t(c), words, n / 2, count);
        e.Collect(status);
        // A read failure reports the chunk's start address; a byte mismatch reports that byte's
        // address.
        if (status || e.Commands().ProbeLinkError()) {
            failure = uint32_t(c);
            return FlashStatus::kFailed;
        }
        const uint64_t lo = std::max(c, first), hi = std::min(c + n, last);
        for (uint64_t a = lo; a < hi; ++a) {
            const uint16_t w = words[(a - c) / 2];
            // Odd addresses sit in the high byte of the word.
            const uint8_t b = uint8_t((a & 1) ? w >> 8 : w);
            if (b != data[a - first]) {
                failure = uint32_t(a);
                return FlashStatus::kFailed;
            }
        }
        done_ += hi - lo;
        host_.ProgressSet(tslink::DownloadPercent(done_, total_));
    }
    return FlashStatus::kDone;
}

// ---------------------------------------------------------------------------------------------
// The download

void Xc166FlashDownload::ResetAndRun() {
    // InitTarget resets the chip and holds it at the reset vector. The rest repeats the loader's
    // start sequence without a pc write, so the core runs from reset with the breakpoints and
    // mailbox cleared.
    Xc166Engine& e = driver_.Engine();
    e.InitTarget();
    e.WriteOcds(kOcdsF0F4, 1);
    e.WriteOcds(kOcdsF0F2, 0);
    e.WriteOcds(kDebugSetup, 0xF800);
    e.ClearBreakpointRegisters();
    e.WriteOcds(kMailboxState, 0);
    e.WriteOcds(kMailboxFlag, 0);
    e.WriteOcds(kMailboxOperation, 0);
    e.WriteOcds(kDebugStatus, 0);
}

FlashStatus Xc166FlashDownload::DownloadToFlash(const tslink::DownloadSpans& spans, uint32_t total) {
    const int32_t flags = driver_.Settings().flashFlags;
    total_ = total;
    firstRecordAddress_ = spans.empty() ? 0 : spans.front().start;
    auto error = [&](uint16_t number, const std::string& tail) {
        host_.OutputLine("*** Error: " + MessageText(number) + tail);
    };
    FlashStatus result = FlashStatus::kDone;
    // The loader and the flash change memory and registers behind the driver's copies: at the
    // end, success or failure, the copies are stale and the core is where the target says (the
    // loader halted, or the program run by reset and run halted at the next access).
    struct Stale {
        Xc166Engine& engine;
        bool resetAndRun = false;
        ~Stale() { engine.AfterDownload(resetAndRun); }
    } stale{driver_.Engine()};
    // The whole download under ProbeLock: a stop request waits for it.
    std::lock_guard<platform::RecursiveLock> hold(driver_.Engine().ProbeLock());

    // An erase failure returns here, before any programming.
    if (flags & kFlashErase) {
        if (Failed(EraseFlash())) {
            error(tslink::kMsgEraseFailed, "");
            return FlashStatus::kFailed;
        }
        host_.OutputLine(MessageText(tslink::kMsgEraseDone));
    }
    if (flags & kFlashProgram) {
        host_.ProgressStart(MessageText(tslink::kMsgProgramming));
        done_ = 0;
        uint32_t failure = 0;
        FlashStatus programmed = ProgramFlash(failure);
        if (!Failed(programmed)) {
            // After the last page, the finish code is sent with the first record's segment; its
            // failure reports the first record's address.
            failure = firstRecordAddress_;
            programmed = CallMailbox(reader_.Header().FinishCode(), firstRecordAddress_ & 0xFF0000, nullptr, 0);
        }
        if (Failed(programmed)) {
            error(tslink::kMsgWriteFailedAt, tslink::FormatHex8(failure));
            host_.ProgressEnd();
            windows_.FreeDownloadRanges();
            return FlashStatus::kFailed;
        }
        host_.ProgressSet(100);
        host_.OutputLine(MessageText(tslink::kMsgWriteDone) + std::to_string(done_) +
                         MessageText(tslink::kMsgBytesProgrammed));
        host_.ProgressEnd();
    }
    if (flags & kFlashVerify) {
        host_.ProgressStart(MessageText(tslink::kMsgVerifying));
        done_ = 0;
        uint32_t failure = 0;
        // Every span is compared with flash, and the first mismatch ends the pass.
        for (const tslink::DownloadSpan& s : spans) {
            if (Failed(VerifyFlashRange(s.start, s.data, s.count, failure))) {
                result = FlashStatus::kFailed;
                break;
            }
        }
        if (!Failed(result)) {
            host_.ProgressSet(100);
            host_.OutputLine(MessageText(tslink::kMsgVerifyDone) + std::to_string(done_) +
                             MessageText(tslink::kMsgBytesVerified));
            // Reset and run happens only after a verify that passed; stale.resetAndRun then leaves
            // the program running for the next access to halt.
            if (flags & kFlashResetRun) {
                ResetAndRun();
                stale.resetAndRun = true;
                host_.OutputLine(MessageText(tslink::kMsgResetAndRun));
            }
        } else {
            error(tslink::kMsgVerifyFailedAt, tslink::FormatHex8(failure));
        }
    }
    host_.ProgressEnd();
    windows_.FreeDownloadRanges();
    return result;
}

}  // namespace xc166
