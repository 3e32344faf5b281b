// What a simulated 8051 target records as protocol faults, and the injected failure of the nth
// command of a kind, shared by the target models.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::mcs51 {

class TargetFaults {
public:
    void Record(const std::string& text) { recorded_.push_back(text); }
    // Records a request of a wrong length; the target sends no reply.
    std::optional<std::vector<uint8_t>> Malformed(uint8_t code, size_t length) {
        Record("malformed request for command " + std::to_string(code) + " (" + std::to_string(length) + " bytes)");
        return std::nullopt;
    }
    const std::vector<std::string>& Recorded() const { return recorded_; }

    // The nth command `code` from now fails (nth 0: nothing).
    void FailAt(uint8_t code, size_t nth) {
        if (nth) pending_.push_back({code, nth});
    }
    // Called once per command `code`: true when this one is to fail.
    bool TakeFailure(uint8_t code) {
        bool fails = false;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->code == code && --it->remaining == 0) {
                fails = true;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        return fails;
    }

private:
    struct Pending {
        uint8_t code;
        size_t remaining;
    };
    std::vector<std::string> recorded_;
    std::vector<Pending> pending_;
};

}  // namespace sim::mcs51
