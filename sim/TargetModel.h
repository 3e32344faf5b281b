// A target behind the simulated probe. The probe simulator answers its own commands (0 to 16)
// and hands every target command (code 32 and up) to the target model, which returns the reply
// bytes exactly as the probe would send them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class TargetModel {
public:
    virtual ~TargetModel() = default;
    // The IDCODE the target shifts out (command 16); nullopt: no IDCODE (all ones / floating).
    virtual std::optional<uint32_t> Idcode() const = 0;
    // A request whose first byte is a target command code (>= 32). Returns the reply; an empty
    // optional means the probe sends no reply at all.
    virtual std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) = 0;
};

}  // namespace sim
