// The record a simulator keeps of its wire: the last entries only, so that a long session (a free
// run polled for minutes, hundreds of connects) keeps a record of bounded size, with the count of
// every entry made since the record was cleared. The limit is a number of entries; a simulator's
// entries each hold at most one transfer's bytes. Not locked: the simulator's own lock guards it.
#pragma once
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

// The entries a simulator keeps unless told otherwise: more than any single session of the tests
// looks back over (a connect, a flash download of a few hundred KB).
constexpr size_t kDefaultTraceLimit = size_t(1) << 16;

template <class Entry>
class TraceRing {
public:
    void Add(Entry entry) {
        ++made_;
        if (limit_ == 0) return;
        if (entries_.size() >= limit_) entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    // The kept entries, oldest first.
    std::vector<Entry> Entries() const { return std::vector<Entry>(entries_.begin(), entries_.end()); }
    const std::deque<Entry>& Kept() const { return entries_; }
    // Entries made since the last Clear, kept or not.
    size_t Made() const { return made_; }
    // Keeps at most this many entries from now on (0: none), the oldest dropped first.
    void SetLimit(size_t limit) {
        limit_ = limit;
        while (entries_.size() > limit_) entries_.pop_front();
    }
    size_t Limit() const { return limit_; }
    void Clear() {
        entries_.clear();
        made_ = 0;
    }

private:
    std::deque<Entry> entries_;
    size_t made_ = 0;
    size_t limit_ = kDefaultTraceLimit;
};

}  // namespace sim
