#pragma once

// The walk over the radicands of sqrt and pell: one answer a radicand, in input order.

#include <functional>
#include <vector>

#include "command/arguments.hpp"
#include "command/output.hpp"
#include "engine/integer.hpp"

namespace contfrac {

using Answer = std::function<void(Output& out, const Integer& n)>;

// Calls answer(out, n) for every n of the spans in order, until a write fails.  With jobs > 1
// consecutive radicands are gathered in chunks, each answered on one of jobs threads into a
// buffer of its own and written as soon as the chunks before it are: the output streams in
// input order and at most a few chunks a thread are held at once.
void for_each_radicand(Output& out, const std::vector<Span>& spans, unsigned jobs,
                       const Answer& answer);

} // namespace contfrac
