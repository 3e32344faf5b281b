/*
 * Sorts a download's bytes into up to 16 windows taken from flash algorithm rows. PrepareRanges
 * builds each window from its row, clipped to the address space, and rejects two windows that
 * share an address. StoreBytes then copies each span into the first window that holds each
 * address, allocating a window's buffers only when its first byte arrives. BuildDownloadRanges
 * runs both steps in that order, and CheckDownloadRanges shows any failure through the host. The
 * windows' buffers stay in ranges_ until the next PrepareRanges or FreeDownloadRanges.
 */
#include "link/probe/DownloadWindows.h"

#include <algorithm>
#include <new>

namespace tslink {

// Uses 64-bit arithmetic, so done * 100 cannot overflow: 50 of 200 bytes gives 25, and a total of
// 0 gives 100.
uint32_t DownloadPercent(uint64_t done, uint32_t total) {
    return total == 0 ? 100 : uint32_t(std::min<uint64_t>(100, done * 100 / total));
}

// Swapping with an empty vector releases the memory, not just the size; used, first and last are
// kept.
void DownloadWindows::FreeDownloadRanges() {
    for (TDownloadRange& r : ranges_) {
        r.allocated = false;
        std::vector<uint8_t>().swap(r.written);
        std::vector<uint8_t>().swap(r.data);
    }
}

DownloadCheck DownloadWindows::PrepareRanges(const WindowRows& rows, uint32_t& address) {
    FreeDownloadRanges();
    for (size_t i = 0; i < kDownloadWindows; ++i) {
        const WindowRow& row = rows[i];
        TDownloadRange& r = ranges_[i];
        // The sum wraps mod 2^32.
        r.first = row.start + row.offset;
        // A row of size 0 has no window: it holds no address and overlaps nothing. A window that
        // would run past the top of the space ends there (it never wraps round to the bottom),
        // and a row that starts past the top has none.
        const uint32_t inside = params_.space.Inside(r.first, row.size);
        // Inside returns how many of size bytes from first lie in the space, so a smaller count
        // means the row runs past the top.
        const bool pastTop = inside != row.size;
        r.used = row.used && inside != 0 && !(params_.noWindowPastTop && pastTop);
        r.last = inside != 0 ? r.first + (inside - 1) : r.first;
    }
    // Each used window is tested against every later one.
    for (size_t i = 0; i < kDownloadWindows; ++i) {
        const TDownloadRange& a = ranges_[i];
        if (!a.used) continue;
        for (size_t j = i + 1; j < kDownloadWindows; ++j) {
            const TDownloadRange& b = ranges_[j];
            if (!b.used) continue;
            // A later window holding a's first address reports that address; for example, a at
            // 0x1000-0x1FFF and b at 0x1800-0x27FF do not match here.
            if (b.Holds(a.first)) {
                address = a.first;
                return kRangesOverlap;
            }
            // In that example b holds 0x1FFF, a's last address, so 0x1800 (b.first) is reported; a
            // window lying wholly inside a also reports its first address.
            if (b.Holds(a.last) || (a.Holds(b.first) && a.Holds(b.last))) {
                address = b.first;
                return kRangesOverlap;
            }
        }
    }
    return kRangesOk;
}

bool DownloadWindows::Allocate(TDownloadRange& range) {
    // The size limit is checked before any allocation, so an oversized window never allocates.
    if (range.Length() > params_.maxWindowBytes) return false;
    try {
        range.written.assign(size_t(range.Length()), 0);
        range.data.assign(size_t(range.Length()), 0);
        range.allocated = true;
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(range.written);
        std::vector<uint8_t>().swap(range.data);
        return false;
    }
}

DownloadCheck DownloadWindows::StoreBytes(uint32_t address, const uint8_t* data, uint32_t count, uint32_t& failure) {
    uint64_t at = address;
    // 64-bit bounds keep address + count from wrapping, and an at beyond 0xFFFFFFFF finds no
    // window.
    const uint64_t end = uint64_t(address) + count;  // exclusive
    while (at < end) {
        TDownloadRange* range = nullptr;
        if (at <= 0xFFFFFFFFu) {
            for (TDownloadRange& r : ranges_) {
                if (r.used && r.Holds(uint32_t(at))) {
                    range = &r;
                    break;
                }
            }
        }
        if (range && !range->allocated && !Allocate(*range)) range = nullptr;
        if (!range) {
            failure = uint32_t(at);
            return kOutsideRanges;
        }
        // Copies up to the window's end: 0x20 bytes from 0x0FF0 into a window ending at 0x0FFF
        // store 16, and the rest is looked up from 0x1000.
        const uint64_t stop = std::min<uint64_t>(end, uint64_t(range->last) + 1);
        const size_t offset = size_t(at - range->first);
        const size_t n = size_t(stop - at);
        std::copy(data + (at - address), data + (at - address) + n, range->data.begin() + offset);
        std::fill(range->written.begin() + offset, range->written.begin() + offset + n, 1);
        at = stop;
    }
    return kRangesOk;
}

DownloadCheck DownloadWindows::BuildDownloadRanges(const WindowRows& rows, const DownloadSpans& spans,
                                                   uint32_t& address) {
    DownloadCheck code = PrepareRanges(rows, address);
    if (code != kRangesOk) return code;
    for (const DownloadSpan& span : spans) {
        // The failing address comes back through address.
        code = StoreBytes(span.start, span.data, span.count, address);
        if (code != kRangesOk) break;
    }
    return code;
}

std::string DownloadWindows::CheckText(DownloadHost& host, DownloadCheck code, uint32_t address) const {
    // A code other than kRangesOverlap is shown with message 161.
    const uint16_t number = code == kRangesOverlap ? kMsgOverlap : kMsgNoAlgorithm;
    return host.MessageText(uint16_t(number + params_.messageOffset)) + params_.addressForm(address);
}

DownloadCheck DownloadWindows::CheckDownloadRanges(const WindowRows& rows, const DownloadSpans& spans,
                                                   DownloadHost& host) {
    uint32_t address = 0;
    const DownloadCheck code = BuildDownloadRanges(rows, spans, address);
    if (code != kRangesOk) host.ErrorBox(CheckText(host, code, address));
    return code;
}

}  // namespace tslink
