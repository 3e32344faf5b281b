// Container entries held in memory, loaded into one buffer as the container reader does; every
// load is recorded (name, with message).
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mcs51-emulator-uvision/UUSB.h"

namespace rqtest {

class FakeEntries : public rq::FmdEntrySource {
public:
    FakeEntries() : buffer_(rq::kFmdEntryBufferSize, 0) {}
    std::map<std::string, std::vector<uint8_t>> entries;
    std::vector<std::pair<std::string, bool>> loads;  // name, with message

    int32_t LoadEntry(const std::string& name, bool withMessage) override {
        loads.emplace_back(name, withMessage);
        auto it = entries.find(name);
        if (it == entries.end()) return 0;
        std::copy(it->second.begin(), it->second.end(), buffer_.begin());
        return static_cast<int32_t>(it->second.size());
    }
    uint8_t* Buffer() override { return buffer_.data(); }
    size_t BufferSize() const override { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
};

}  // namespace rqtest
