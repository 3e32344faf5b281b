// Container entries held in memory, for the hosts and tests that stand a container in: an entry
// source of the consumer's interface (Source: LoadEntry(name, withMessage), Buffer(),
// BufferSize()) that loads each named entry into one buffer of kBufferSize bytes, as a container
// reader does, and records every load (name, with message). An entry longer than the buffer is
// not loaded, as a reader refuses it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

template <class Source, size_t kBufferSize>
class MemoryEntries : public Source {
public:
    MemoryEntries() : buffer_(kBufferSize, 0) {}
    std::map<std::string, std::vector<uint8_t>> entries;
    std::vector<std::pair<std::string, bool>> loads;  // name, with message

    int32_t LoadEntry(const std::string& name, bool withMessage) override {
        loads.emplace_back(name, withMessage);
        auto it = entries.find(name);
        if (it == entries.end() || it->second.size() > buffer_.size()) return 0;
        std::copy(it->second.begin(), it->second.end(), buffer_.begin());
        return static_cast<int32_t>(it->second.size());
    }
    uint8_t* Buffer() override { return buffer_.data(); }
    size_t BufferSize() const override { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
};

}  // namespace sim
