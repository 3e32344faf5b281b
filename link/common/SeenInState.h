// How a caller drops a result it does not need: what the result says, the caller reads afterwards
// from the state the call changed (a run's or a stop's outcome from the engine's flags, the core
// it read back and the latched link state; a mark's completeness from the pages it finds or not).
// Every [[nodiscard]] result a caller leaves unused goes through it, so that each drop says why.
#pragma once

namespace tslink {

template <class Result>
constexpr void SeenInState(const Result&) {}

}  // namespace tslink
