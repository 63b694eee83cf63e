/*
 * Answers Python's questions about integers: the continued fraction of sqrt(n), x^2 - n y^2 = k,
 * and the divisions and terms of num / den. A call first turns its Python arguments into Integers
 * and refuses bad ones, then hands run_work a closure that owns those Integers and touches no
 * Python object, since long work runs off the GIL. The closure asks the StopFlag and the memory
 * checks as terms, rows or solutions pile up, and returns plain C++ values. Only after run_work
 * has returned are they made into Python ints, tuples and lists. The small flag marks inputs whose
 * work is short enough to stay on the caller's thread.
 */
#include "integer_calls.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "answers.hpp"
#include "arguments.hpp"
#include "engine/expansions/kinds.hpp"
#include "engine/integers/cores.hpp"
#include "engine/integers/memory.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/regulator.hpp"
#include "engine/pell/sqrt_steps.hpp"
#include "engine/reals/euclid_steps.hpp"
#include "engine/reals/expansion.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// At least 1 even if usable_cores() gives 0, and at most 256 however large the machine.
unsigned cores() {
    return std::clamp(usable_cores(), 1U, 256U);
}

// The progress of a walk of sqrt(n)'s period: stops when asked, and once the terms cannot fit.
Progress sqrt_progress(const StopFlag& flag, const Integer& n) {
    // The closure keeps references, so flag and n must outlive the walk it is given to; the
    // callers pass their own closure's n and use the result within the same run.
    return [&flag, &n](std::uint64_t terms) {
        stop_if_asked(flag);
        check_terms_fit("sqrt " + n.get_str(), terms);
    };
}

py::tuple sqrt_period(py::handle n_value) {
    Integer n = radicand(n_value);
    const WorkName name("sqrt(" + quoted(n) + ")");
    // Read before n is moved into the closure below, as is the name above: afterwards n no longer
    // holds its value here.
    const bool small = below_bits(n, 32);
    auto [root, terms] = run_work<std::pair<Integer, TermBuffer>>(
        [n = std::move(n)](const StopFlag& flag) {
            TermBuffer buffer;
            // For n = 7, whose expansion is [2; 1, 1, 1, 4], the root 2 comes back in the result
            // and the period's terms go to the buffer, giving (2, (1, 1, 1, 4)).
            const QuadraticPeriod period = for_each_period_term(
                n, [&](const auto& a) { push_term(buffer, a); }, sqrt_progress(flag, n));
            return std::pair{period.root, std::move(buffer)};
        },
        small);
    return py::make_tuple(python_from_integer(root), python_terms<py::tuple>(terms));
}

// (preperiod, period) of sqrt(n) in the kind, read off the regular period held a word a term;
// the kind's shape is found before any of its terms is made (a backward period can be far
// longer than the regular one).
py::tuple sqrt_kind(py::handle n_value, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    Integer n = radicand(n_value);
    const WorkName name("sqrt(" + quoted(n) + ", kind=" + quoted(kind_text) + ")");
    const bool small = below_bits(n, 32);
    auto parts = run_work<std::pair<TermBuffer, TermBuffer>>(
        [n = std::move(n), kind](const StopFlag& flag) {
            // The integer square root, rounded down, so the product below equals n just when n is
            // a perfect square. For n = 9 the answer is the pre-period (3) with an empty period;
            // for n = 7, 2 * 2 is 4 and the walk goes on.
            const Integer root = sqrt(n);
            std::pair<TermBuffer, TermBuffer> out;
            if (root * root == n) { // every kind of an integer is the integer
                push_term(out.first, root);
                return out;
            }
            const RegularTerms regular = sqrt_regular_terms(n, sqrt_progress(flag, n));
            const KindShape shape = kind_shape(kind, regular);
            // The lengths are Integers because a kind's period may have more terms than a word can
            // count. A sum too large for an unsigned long is passed on as UINT64_MAX, so the check
            // sees a huge length and not one cut to its low bits.
            const Integer all = shape.preperiod + shape.period;
            check_terms_fit("sqrt " + n.get_str(), all.fits_ulong_p() ? all.get_ui() : UINT64_MAX);
            std::uint64_t done = 0;
            for_each_kind_periodic_term(kind, regular, [&](const Integer& a, bool periodic) {
                // Asking once in 4096 terms keeps the cost of the question small beside the work.
                if (++done % 4096 == 0) stop_if_asked(flag);
                push_term(periodic ? out.second : out.first, a);
            });
            return out;
        },
        small);
    return py::make_tuple(python_terms<py::tuple>(parts.first),
                          python_terms<py::tuple>(parts.second));
}

using Solutions = std::vector<PellSolution>;

// x^2 - n y^2 = +-1 by the period's centre: the first count solutions of the one asked.
Solutions unit_solutions(const Integer& n, bool minus, std::uint64_t count, unsigned threads,
                         const StopFlag& flag) {
    Work work;
    work.threads = threads;
    // The estimate is a lower bound on the answer's bytes for the terms walked so far, so the walk
    // is given up only when the answer surely cannot fit.
    work.progress = [&](std::uint64_t terms) {
        stop_if_asked(flag);
        check_fits("pell " + n.get_str(), pell_bytes_at_least(n, terms));
    };
    const PellAnswer a = solve_pell(n, work);
    Solutions out;
    // For some n, 3 for instance, x^2 - n y^2 = -1 has no solution: the list is then empty, not an
    // error. This return also guards the reading of a.minus further down.
    if (minus && !a.minus) return out;
    // Every solution must fit, twice: as the engine's integers and as Python's.  The j-th of
    // -1 is the smallest times the unit^(j-1); the sum is counted until it is too large.
    std::uint64_t bytes = 0;
    // With minus and a count of 3 the powers are 0, 1 and 2, so only the third solution adds
    // bytes; powers 0 and 1 are left out of the sum. The loop ends as soon as the sum passes the
    // usable memory, so a vast count is refused quickly by the check after it.
    for (std::uint64_t j = 1; j <= count && bytes <= usable_bytes(); ++j) {
        const std::uint64_t power = minus ? j - 1 : j;
        if (power >= 2) bytes += 2 * pell_power_bytes_at_least(n, a.plus.x, power);
    }
    check_fits("pell " + n.get_str() + " with " + std::to_string(count) + " solutions", bytes);
    // For n = 2 and minus, the smallest is (1, 1) and the unit is (3, 2); their product gives the
    // next, (7, 5), and 49 - 2 * 25 = -1.
    PellSolution s = minus ? *a.minus : a.plus;
    for (std::uint64_t j = 1; j <= count; ++j) {
        out.push_back(s);
        // No step after the last solution: it would cost the largest multiplication for a value
        // nobody asked for, and one the byte count above did not include.
        if (j < count) {
            stop_if_asked(flag);
            s = next_pell_solution(a.plus, s, n);
        }
    }
    return out;
}

// x^2 - n y^2 = k: the fundamental solution of each class, or the count smallest positive.
Solutions equation_solutions(const Integer& n, const Integer& k, std::uint64_t count,
                             const StopFlag& flag) {
    PellEquationAnswer answer;
    try {
        answer = solve_pell_equation(n, plan_pell_equation(k));
    } catch (const TooManyRoots&) {
        throw py::value_error("out of reach: too many roots of N modulo K for N = " + quoted(n) +
                              ", K = " + quoted(k));
    }
    // One solution for each class, so a count of 1 may give several solutions, or none where the
    // equation has no class. From 2 on, the count means the number of solutions.
    if (count == 1) return answer.fundamental;
    Solutions out;
    for_each_positive_solution(answer, n, count, [&](const PellSolution& s) {
        stop_if_asked(flag);
        out.push_back(s);
    });
    return out;
}

// The arguments are checked before any work starts. The right-hand sides 1 and -1 go to
// unit_solutions, the others to equation_solutions.
py::list pell(py::handle n_value, py::handle k_value, bool negative, py::handle count_value) {
    Integer n = non_square_radicand(n_value);
    Integer k = integer_from_python(k_value);
    const std::uint64_t count = count_from_python(count_value, "solutions");
    if (sgn(k) == 0) throw py::value_error("k takes a non-zero integer: '0'");
    // negative is another way to ask for -1 and goes with k = 1 alone; together with k = -1 it is
    // refused too.
    if (negative && k != 1) throw py::value_error("negative does not go with k: " + quoted(k));
    const WorkName name("pell(" + quoted(n) + ", " + quoted(k) +
                        ", solutions=" + std::to_string(count) + ")");
    // Both spellings of -1 meet here. From now on minus carries the sign, and unit_solutions is
    // never given k.
    const bool minus = negative || k == -1;
    const bool unit = minus || k == 1;
    // This and the two flags above are worked out while n and k still hold their values; the
    // closure's captures move them away. A small case also runs with one thread, sparing the call
    // to cores().
    const bool small = below_bits(n, 16) && below_bits(k, 16) && count <= 16;
    const Solutions solutions = run_work<Solutions>(
        [n = std::move(n), k = std::move(k), minus, unit, count,
         threads = small ? 1U : cores()](const StopFlag& flag) {
            if (unit) return unit_solutions(n, minus, count, threads, flag);
            return equation_solutions(n, k, count, flag);
        },
        small);
    py::list out(solutions.size());
    for (std::size_t i = 0; i < solutions.size(); ++i)
        out[i] = py::make_tuple(python_from_integer(solutions[i].x),
                                python_from_integer(solutions[i].y));
    return out;
}

py::tuple regulator(py::handle n_value) {
    Integer n = non_square_radicand(n_value);
    const WorkName name("regulator(" + quoted(n) + ")");
    const bool small = below_bits(n, 32);
    const PellSize size = run_work<PellSize>(
        [n = std::move(n)](const StopFlag& flag) {
            RegulatorWork work;
            // The number of terms is ignored: the answer is two digit counts and one number, so
            // there is no growing list to measure, only a stop to look for.
            work.progress = [&](std::uint64_t) { stop_if_asked(flag); };
            return pell_size(n, work);
        },
        small);
    // The regulator comes as decimal text and is rounded to a double here; the digit counts stay
    // exact as Python ints.
    return py::make_tuple(python_from_word(size.x_digits), python_from_word(size.y_digits),
                          std::stod(size.regulator));
}

// A row of the working, as steps gives it: seven integers.
using StepRow = std::array<Integer, 7>;

// What a row will take once it is Python's ints.
std::uint64_t python_row_bytes(const StepRow& row) {
    // A value costs a fixed part and its limbs: with limbs of 8 bytes, one of two limbs adds
    // python_term_bytes + 16, and 0, which has no limbs, adds the fixed part alone.
    std::uint64_t bytes = 0;
    for (const Integer& v : row)
        bytes += python_term_bytes + mpz_size(v.get_mpz_t()) * sizeof(mp_limb_t);
    return bytes;
}

// The rows as a list of tuples.
py::list python_rows(const std::vector<StepRow>& rows) {
    // The list and its tuples are made at full size and filled by index. The 7s below must stay
    // equal to StepRow's length.
    py::list out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        py::tuple row(7);
        for (std::size_t c = 0; c < 7; ++c)
            row[c] = python_from_integer(rows[i][c]);
        out[i] = std::move(row);
    }
    return out;
}

py::list steps(py::handle n_value) {
    Integer n = radicand(n_value);
    const WorkName name("steps(" + quoted(n) + ")");
    const bool small = below_bits(n, 12);
    const std::vector<StepRow> rows = run_work<std::vector<StepRow>>(
        [n = std::move(n)](const StopFlag& flag) {
            std::vector<StepRow> out;
            // The convergents grow through the period: the rows are counted as they come.
            std::uint64_t bytes = 0;
            for_each_sqrt_step(n, [&](const SqrtStep& s) {
                if (s.k % 1024 == 0) stop_if_asked(flag);
                // The order of the columns is what Python receives, since python_rows copies them
                // by position: a change here changes the meaning of the tuples.
                StepRow row{Integer(s.k), s.a, s.p_quotient, s.q_quotient, s.p, s.q, s.norm};
                bytes += python_row_bytes(row);
                // Checked before the row is stored, so the rows held never add up to more than the
                // check has passed.
                check_fits("steps " + n.get_str(), bytes);
                out.push_back(std::move(row));
            });
            return out;
        },
        small);
    return python_rows(rows);
}

// Euclid's divisions of num / den: rows (k, dividend, a, divisor, remainder, p, q).
py::list euclid_steps(py::handle num_value, py::handle den_value, bool truncate) {
    Integer num = integer_from_python(num_value);
    Integer den = integer_from_python(den_value);
    if (sgn(den) == 0) throw py::value_error("zero denominator: " + quoted(num.get_str() + "/0"));
    const bool small = below_bits(num, 4096) && below_bits(den, 4096);
    const std::vector<StepRow> rows = run_work<std::vector<StepRow>>(
        [num = std::move(num), den = std::move(den), truncate](const StopFlag& flag) {
            std::vector<StepRow> out;
            // The remainders shrink but are all held: a fraction of n digits has about n^2.
            std::uint64_t bytes = 0;
            for_each_euclid_step(num, den, truncate, [&](const EuclidStep& s) {
                if (s.k % 1024 == 0) stop_if_asked(flag);
                // For 7 / 3 the first division is 7 = 2 * 3 + 1, giving dividend 7, a = 2, divisor
                // 3, remainder 1 and the convergent 2 / 1; the next is 3 = 3 * 1 + 0, with the
                // convergent 7 / 3.
                StepRow row{Integer(s.k), s.dividend, s.a, s.divisor, s.remainder, s.p, s.q};
                bytes += python_row_bytes(row);
                check_fits("the steps of a fraction", bytes);
                out.push_back(std::move(row));
            });
            return out;
        },
        small);
    return python_rows(rows);
}

// The regular and truncated terms come back as Integers, the other kinds through a TermBuffer;
// either way Python gets one flat list.
py::list rational(py::handle num_value, py::handle den_value, bool truncate,
                  const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    Integer num = integer_from_python(num_value);
    Integer den = integer_from_python(den_value);
    if (sgn(den) == 0) throw py::value_error("zero denominator: " + quoted(num.get_str() + "/0"));
    // Refused here, so the branch for the other kinds below need not look at truncate.
    if (truncate && kind != Kind::regular)
        throw py::value_error("truncate is Euclid's own expansion: it takes no kind: " +
                              quoted(kind_text));
    const WorkName name("rational of a fraction");
    const bool small = below_bits(num, 4096) && below_bits(den, 4096);
    // Both closures move num and den away, which is sound because this branch returns before the
    // second one is made.
    if (kind != Kind::regular) {
        // A backward run of twos can be longer than memory: counted before it is made.
        const TermBuffer terms = run_work<TermBuffer>(
            [num = std::move(num), den = std::move(den), kind](const StopFlag& flag) {
                const RegularTerms regular = finite_regular(rational_terms(num, den), true);
                // UINT64_MAX asks for the whole expansion: the caller sets no count, so memory is
                // the only limit.
                return kind_terms(kind, regular, UINT64_MAX, flag,
                                  "the " + std::string(kind_name(kind)) + " terms of a fraction");
            },
            small);
        return python_terms<py::list>(terms);
    }
    const std::vector<Integer> terms = run_work<std::vector<Integer>>(
        [num = std::move(num), den = std::move(den), truncate](const StopFlag&) {
            return truncate ? truncated_terms(num, den) : rational_terms(num, den);
        },
        small);
    return python_list(terms);
}

} // namespace

// The argument names are the keywords Python callers may use, and none has a default here, so a
// call must give them all.
void add_integer_calls(py::module_& m) {
    m.def("sqrt", &sqrt_period, py::arg("n"));
    m.def("sqrt_kind", &sqrt_kind, py::arg("n"), py::arg("kind"));
    m.def("pell", &pell, py::arg("n"), py::arg("k"), py::arg("negative"), py::arg("solutions"));
    m.def("regulator", &regulator, py::arg("n"));
    m.def("steps", &steps, py::arg("n"));
    m.def("euclid_steps", &euclid_steps, py::arg("num"), py::arg("den"), py::arg("truncate"));
    m.def("rational", &rational, py::arg("num"), py::arg("den"), py::arg("truncate"),
          py::arg("kind"));
}

} // namespace contfrac
