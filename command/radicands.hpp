#pragma once

// The walk over the radicands of sqrt and pell: one answer a radicand, in input order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "command/operands.hpp"
#include "command/output.hpp"
#include "engine/integers/integer.hpp"

namespace contfrac {

using Answer = std::function<void(Output& out, const Integer& n)>;

// Told the number of answers written so far, now and then.
using AnswersDone = std::function<void(std::uint64_t answers)>;

// The operands of sqrt and pell: those typed are checked now, the files named opened.
Operands radicand_operands(const std::vector<std::string>& texts);

// Whether the operands are one radicand typed alone, which may use every thread.
bool single_radicand(const Operands& operands);

// Calls answer(out, n) for every n of the operands (N, A..B, or words of "-" and "@FILE") in
// order, until a write fails.  With jobs > 1 consecutive radicands are gathered in chunks,
// each answered on one of jobs threads; the text of the first chunk not yet written streams
// out as it is made, and the others wait in memory (a worker stops while they hold too
// much), so the output comes in input order and as soon as it is known.  A bad operand read
// from a stream, or an exception of answer, is thrown once the answers before it are
// written.
void for_each_radicand(Output& out, Operands& operands, unsigned jobs, const Answer& answer,
                       const AnswersDone& done = {});

} // namespace contfrac
