// How the 8051 drivers drop a target command's status where a sequence goes on whatever it
// answered.
#pragma once

namespace mcs51 {

// Drops the status of one command of a sequence that the target's debug protocol wants sent whole
// (a pc write of three registers, the context written before a step, the run flags around a
// poll): the command set latches what went wrong (a failed exchange sets its link error, after
// which every command sends nothing; a probe's result word keeps the target's answer), and what
// follows the sequence tests that latch before it relies on what the sequence did.
template <class Status>
inline void Latched(const Status&) {}

}  // namespace mcs51
