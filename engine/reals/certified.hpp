#pragma once

// Certified terms of a real number computed in balls, private to the engine.  A term is kept
// only when every point of the ball has it: one end is expanded by the half-gcd
// (engine/integers/half_gcd.hpp), the other carried to the same terms by one matrix product, and
// the terms it does not share are taken back.  When the ball is too wide for the terms asked,
// the precision is doubled and the value computed again, up to a cap.

#include <algorithm>
#include <cstddef>

#include "engine/integers/flint_values.hpp"
#include "engine/reals/work_steps.hpp"

namespace contfrac {

// Appends to terms those shared by every real number of [left, right] (left <= right), up to
// its limit.  The interval is first moved above 1 by an integer n, which adds n to a_0 alone;
// each term kept leaves both ends' remainders above 1, so none is a last term, whose ambiguity
// [..., a] = [..., a - 1, 1] would leave it uncertain.  The ball is consumed.
void interval_ball_terms(TermList& terms, Ball& ball);

// The same for an Arb ball; an exact ball (radius 0) is the dyadic rational it holds, whose
// expansion is finite; a ball that is not finite has no terms.
void arb_ball_terms(TermList& terms, const arb_t x);

// compute(x, prec) sets the ball x to the value at prec bits of working precision.  Tries
// prec = start, 2 start, ... up to cap (start <= cap) until count terms are certified.  Every
// ball that holds the value certifies a prefix of its expansion, so each try's terms beyond
// those of the tries before are passed at once, visit(terms, from, n) with terms[from, n):
// work stopped before its last try keeps what it has found.  Returns the terms passed, count
// on success, fewer when even the cap was too low.  Each try is reported before its ball is
// computed and before its terms are taken.
template <class Compute, class Visit>
slong certify_terms(std::size_t count, slong start, slong cap, Compute compute, Visit visit,
                    const StepReport& report = {}) {
    slong prec = std::max<slong>(start, 2);
    slong passed = 0;
    for (std::uint64_t attempt = 1;; ++attempt) {
        WorkStep step{StepKind::ball, static_cast<std::uint64_t>(prec), attempt};
        report_step(report, step);
        RealBall x;
        compute(x, prec);
        step.kind = StepKind::ball_terms;
        report_step(report, step);
        TermList terms;
        terms.value->limit = static_cast<slong>(count);
        arb_ball_terms(terms, x.value);
        // A ball at a higher precision need not lie inside one at a lower, and may certify
        // fewer terms: those already passed stay.
        const slong n = std::min(terms.value->length, static_cast<slong>(count));
        if (n > passed) {
            visit(static_cast<const fmpz*>(terms.value->array), passed, n);
            passed = n;
        }
        if (passed >= static_cast<slong>(count) || prec >= cap) return passed;
        prec = std::min(2 * prec, cap);
    }
}

} // namespace contfrac
