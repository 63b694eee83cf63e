// contfrac._contfrac: the engine's calls for the package contfrac, which gives them their
// Python shape.  Inputs arrive as Python ints (any __index__), texts and (num, den) pairs;
// answers leave as ints, tuples and lists, and fractions built without a gcd.  Domain errors
// are ValueError with the command's messages, work that cannot fit in memory MemoryError,
// decided from sizes before GMP is asked for the memory: GMP cannot recover once it has run
// out.  Long work runs off the GIL and stops on Ctrl-C (work.hpp).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/expansions/best_approximation.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/integers/memory.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/regulator.hpp"
#include "engine/pell/sqrt_steps.hpp"
#include "engine/reals/expansion.hpp"
#include "engine/reals/expression.hpp"
#include "engine/reals/polynomial_roots.hpp"
#include "engine/reals/real_value.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// Terms as the engine gives them, most of them words: a list of a few million terms of pi
// is held in 8 bytes a term until Python's ints are made.
struct TermBuffer {
    std::vector<std::int64_t> words;
    std::vector<std::size_t> big_at; // increasing positions of the terms beyond a word
    std::vector<Integer> bigs;
};

void push_term(TermBuffer& buffer, const Integer& a) {
    if (a.fits_slong_p()) {
        buffer.words.push_back(a.get_si());
        return;
    }
    buffer.big_at.push_back(buffer.words.size());
    buffer.words.push_back(0);
    buffer.bigs.push_back(a);
}

void push_term(TermBuffer& buffer, std::uint64_t a) {
    if (a <= static_cast<std::uint64_t>(INT64_MAX)) {
        buffer.words.push_back(static_cast<std::int64_t>(a));
        return;
    }
    Integer big;
    mpz_set_ui(big.get_mpz_t(), a);
    push_term(buffer, big);
}

std::size_t term_count(const TermBuffer& buffer) {
    return buffer.words.size();
}

// The terms as a tuple or a list, made with the GIL held.
template <class Sequence>
Sequence python_terms(const TermBuffer& buffer) {
    Sequence out(buffer.words.size());
    std::size_t next_big = 0;
    for (std::size_t i = 0; i < buffer.words.size(); ++i) {
        py::object term;
        if (next_big < buffer.big_at.size() && buffer.big_at[next_big] == i)
            term = python_from_integer(buffer.bigs[next_big++]);
        else
            term = py::reinterpret_steal<py::object>(PyLong_FromLongLong(buffer.words[i]));
        out[i] = std::move(term);
    }
    return out;
}

py::list python_list(const std::vector<Integer>& terms) {
    py::list out(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i)
        out[i] = python_from_integer(terms[i]);
    return out;
}

std::string quoted(const std::string& text) {
    constexpr std::size_t shown = 60;
    if (text.size() <= shown) return "'" + text + "'";
    return "'" + text.substr(0, shown - 3) + "...'";
}

// An integer quoted for a message; one too long to write cheaply named by its size.
std::string quoted(const Integer& value) {
    const std::size_t bits = mpz_sizeinbase(value.get_mpz_t(), 2);
    if (bits > 4096) return "'an integer of " + std::to_string(bits) + " bits'";
    return quoted(value.get_str());
}

// Bytes in GB of 10^9, rounded down to a tenth, as the command writes them.
std::string gigabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = bytes / 100000000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

std::uint64_t usable() {
    static const std::uint64_t bytes = usable_memory();
    return bytes;
}

void check_fits(const std::string& work, std::uint64_t bytes) {
    if (bytes > usable())
        throw MemoryFailure{work + " needs more than " + gigabytes(bytes) + " of memory"};
}

// A Python int and a list slot for each term, at the least: what a list of count terms takes.
constexpr std::uint64_t python_term_bytes = 36;

void check_terms_fit(const std::string& work, std::uint64_t count) {
    check_fits(work,
               count > UINT64_MAX / python_term_bytes ? UINT64_MAX : count * python_term_bytes);
}

// A kind by its name, as the command's --kind takes it.
Kind kind_from_name(const std::string& name) {
    if (const std::optional<Kind> kind = kind_named(name)) return *kind;
    throw py::value_error("kind must be one of " + std::string(kind_list) + ": " + quoted(name));
}

// The first limit terms of the kind that the regular terms decide, or all of them.
TermBuffer kind_terms(Kind kind, const RegularTerms& regular, std::uint64_t limit,
                      const StopFlag& flag, const std::string& work) {
    const std::uint64_t count = kind_term_count(kind, regular, limit);
    check_terms_fit(work, count);
    TermBuffer buffer;
    for_each_kind_term(kind, regular, count, [&](const Integer& a) {
        if (term_count(buffer) % 4096 == 4095) stop_if_asked(flag);
        push_term(buffer, a);
    });
    return buffer;
}

Integer radicand(py::handle value) {
    Integer n = integer_from_python(value);
    if (sgn(n) < 0) throw py::value_error("a sign where none belongs: " + quoted(n));
    return n;
}

bool is_square(const Integer& n) {
    return mpz_perfect_square_p(n.get_mpz_t()) != 0;
}

// A count of at least 1 for the argument named, within 64 bits.
std::uint64_t count_from_python(py::handle value, const std::string& name) {
    const Integer count = integer_from_python(value);
    if (count < 1) throw py::value_error(name + " must be at least 1: " + quoted(count));
    if (!count.fits_ulong_p()) throw py::value_error(name + " is too large: " + quoted(count));
    return count.get_ui();
}

bool below_bits(const Integer& n, std::size_t bits) {
    return mpz_sizeinbase(n.get_mpz_t(), 2) <= bits || sgn(n) == 0;
}

unsigned cores() {
    return std::clamp(std::thread::hardware_concurrency(), 1U, 256U);
}

// The progress of a walk of sqrt(n)'s period: stops when asked, and once the terms cannot fit.
Progress sqrt_progress(const StopFlag& flag, const Integer& n) {
    return [&flag, &n](std::uint64_t terms) {
        stop_if_asked(flag);
        check_terms_fit("sqrt " + n.get_str(), terms);
    };
}

StepReport stop_report(const StopFlag& flag) {
    return [&flag](const WorkStep&) { stop_if_asked(flag); };
}

py::tuple sqrt_period(py::handle n_value) {
    Integer n = radicand(n_value);
    const bool small = below_bits(n, 32);
    auto [root, terms] = run_work<std::pair<Integer, TermBuffer>>(
        [n = std::move(n)](const StopFlag& flag) {
            // The walk reports its progress every 2^20 steps, seconds apart once n has 10^5
            // bits and longer as it grows: the stop is checked here too, at each step past
            // the machine words, where a step divides big integers and the check is free
            // beside it, and at every 4096th in words.
            const std::uint64_t stride = words_for(n) == Words::big ? 1 : 4096;
            std::uint64_t done = 0;
            TermBuffer buffer;
            const QuadraticPeriod period = for_each_period_term(
                n,
                [&](const auto& a) {
                    if (++done % stride == 0) stop_if_asked(flag);
                    push_term(buffer, a);
                },
                sqrt_progress(flag, n));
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
    const bool small = below_bits(n, 32);
    auto parts = run_work<std::pair<TermBuffer, TermBuffer>>(
        [n = std::move(n), kind](const StopFlag& flag) {
            const Integer root = sqrt(n);
            std::pair<TermBuffer, TermBuffer> out;
            if (root * root == n) { // every kind of an integer is the integer
                push_term(out.first, root);
                return out;
            }
            const RegularTerms regular = sqrt_regular_terms(n, sqrt_progress(flag, n));
            const KindShape shape = kind_shape(kind, regular);
            const Integer all = shape.preperiod + shape.period;
            check_terms_fit("sqrt " + n.get_str(), all.fits_ulong_p() ? all.get_ui() : UINT64_MAX);
            std::uint64_t done = 0;
            for_each_kind_periodic_term(kind, regular, [&](const Integer& a, bool periodic) {
                if (++done % 4096 == 0) stop_if_asked(flag);
                push_term(periodic ? out.second : out.first, a);
            });
            return out;
        },
        small);
    return py::make_tuple(python_terms<py::tuple>(parts.first),
                          python_terms<py::tuple>(parts.second));
}

Integer non_square_radicand(py::handle value) {
    Integer n = radicand(value);
    if (is_square(n))
        throw py::value_error("N is a square, which pell does not take: " + quoted(n));
    return n;
}

using Solutions = std::vector<PellSolution>;

// x^2 - n y^2 = +-1 by the period's centre: the first count solutions of the one asked.
Solutions unit_solutions(const Integer& n, bool minus, std::uint64_t count, unsigned threads,
                         const StopFlag& flag) {
    Work work;
    work.threads = threads;
    work.progress = [&](std::uint64_t terms) {
        stop_if_asked(flag);
        check_fits("pell " + n.get_str(), pell_bytes_at_least(n, terms));
    };
    const PellAnswer a = solve_pell(n, work);
    Solutions out;
    if (minus && !a.minus) return out;
    // The last solution must fit: the j-th of -1 is the smallest times the unit^(j-1).
    const std::uint64_t power = minus ? count - 1 : count;
    if (power >= 2)
        check_fits("pell " + n.get_str() + " with " + std::to_string(count) + " solutions",
                   pell_power_bytes_at_least(n, a.plus.x, power));
    PellSolution s = minus ? *a.minus : a.plus;
    for (std::uint64_t j = 1; j <= count; ++j) {
        out.push_back(s);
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
    if (count == 1) return answer.fundamental;
    Solutions out;
    for_each_positive_solution(answer, n, count, [&](const PellSolution& s) {
        stop_if_asked(flag);
        out.push_back(s);
    });
    return out;
}

py::list pell(py::handle n_value, py::handle k_value, bool negative, py::handle count_value) {
    Integer n = non_square_radicand(n_value);
    Integer k = integer_from_python(k_value);
    const std::uint64_t count = count_from_python(count_value, "solutions");
    if (sgn(k) == 0) throw py::value_error("k takes a non-zero integer: '0'");
    if (negative && k != 1) throw py::value_error("negative does not go with k: " + quoted(k));
    const bool minus = negative || k == -1;
    const bool unit = minus || k == 1;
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
    const bool small = below_bits(n, 32);
    const PellSize size = run_work<PellSize>(
        [n = std::move(n)](const StopFlag& flag) {
            RegulatorWork work;
            work.progress = [&](std::uint64_t) { stop_if_asked(flag); };
            return pell_size(n, work);
        },
        small);
    return py::make_tuple(python_from_word(size.x_digits), python_from_word(size.y_digits),
                          std::stod(size.regulator));
}

py::list steps(py::handle n_value) {
    Integer n = radicand(n_value);
    const bool small = below_bits(n, 12);
    using Row = std::array<Integer, 7>;
    const std::vector<Row> rows = run_work<std::vector<Row>>(
        [n = std::move(n)](const StopFlag& flag) {
            std::vector<Row> out;
            // The convergents grow through the period: the rows are counted as they come.
            std::uint64_t bytes = 0;
            for_each_sqrt_step(n, [&](const SqrtStep& s) {
                if (s.k % 1024 == 0) stop_if_asked(flag);
                Row row{Integer(s.k), s.a, s.p_quotient, s.q_quotient, s.p, s.q, s.norm};
                for (const Integer& v : row)
                    bytes += python_term_bytes + mpz_size(v.get_mpz_t()) * sizeof(mp_limb_t);
                check_fits("steps " + n.get_str(), bytes);
                out.push_back(std::move(row));
            });
            return out;
        },
        small);
    py::list out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        py::tuple row(7);
        for (std::size_t c = 0; c < 7; ++c)
            row[c] = python_from_integer(rows[i][c]);
        out[i] = std::move(row);
    }
    return out;
}

py::list rational(py::handle num_value, py::handle den_value, bool truncate,
                  const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    Integer num = integer_from_python(num_value);
    Integer den = integer_from_python(den_value);
    if (sgn(den) == 0) throw py::value_error("zero denominator: " + quoted(num.get_str() + "/0"));
    if (truncate && kind != Kind::regular)
        throw py::value_error("truncate is Euclid's own expansion: it takes no kind: " +
                              quoted(kind_text));
    const bool small = below_bits(num, 4096) && below_bits(den, 4096);
    if (kind != Kind::regular) {
        // A backward run of twos can be longer than memory: counted before it is made.
        const TermBuffer terms = run_work<TermBuffer>(
            [num = std::move(num), den = std::move(den), kind](const StopFlag& flag) {
                const RegularTerms regular = finite_regular(rational_terms(num, den), true);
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

// A real number as the language writes it, or an exact fraction: what real, expansion,
// approx and best_approximations read.
struct RealInput {
    std::string label;
    Expression expression;
    std::optional<Constant> constant;         // pi or e alone, streamed from Arb's constants
    std::optional<QuadraticIrrational> exact; // a rational or a quadratic irrational
    std::optional<Fraction> fraction;         // given as a fraction
};

std::optional<Constant> streamed_constant(const Expression& e) {
    if (e.nodes.size() != 1 || e.nodes[0].kind != ExpressionKind::constant) return std::nullopt;
    if (e.nodes[0].constant == NamedConstant::pi) return Constant::pi;
    if (e.nodes[0].constant == NamedConstant::e) return Constant::e;
    return std::nullopt;
}

std::string without_spaces(const std::string& text) {
    std::string label;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') label += c;
    return label;
}

Expression parse_text(const std::string& text) {
    if (text.empty()) throw py::value_error("empty argument: ''");
    try {
        return parse_expression(text);
    } catch (const ExpressionError& e) {
        throw py::value_error(quoted(text) + ": " + e.message);
    }
}

RealInput parse_real(const std::string& text) {
    RealInput r;
    r.label = without_spaces(text);
    r.expression = parse_text(text);
    try {
        r.constant = streamed_constant(r.expression);
        if (!r.constant) r.exact = exact_value(r.expression);
        if (!r.constant && !r.exact) check_reach(r.expression);
    } catch (const ExpressionError& e) {
        throw py::value_error(quoted(text) + ": " + e.message);
    }
    return r;
}

// Off the GIL: an exact value may be a power of millions of digits (3^(10^7)).
RealInput real_from_text(const std::string& text) {
    return run_work<RealInput>([text](const StopFlag&) { return parse_real(text); }, false);
}

RealInput real_from_fraction(py::handle num_value, py::handle den_value) {
    RealInput r;
    Fraction f{integer_from_python(num_value), integer_from_python(den_value)};
    if (sgn(f.den) == 0)
        throw py::value_error("zero denominator: " + quoted(f.num.get_str() + "/0"));
    r.label = below_bits(f.num, 200) && below_bits(f.den, 200)
                  ? f.num.get_str() + "/" + f.den.get_str()
                  : "a fraction";
    r.exact = rational_value(f.num, f.den);
    r.fraction = Fraction{r.exact->p, r.exact->q};
    return r;
}

// The terms held, each an integer.
std::vector<Integer> integers_of(const TermBuffer& buffer) {
    std::vector<Integer> terms;
    for (std::size_t i = 0, next_big = 0; i < term_count(buffer); ++i) {
        if (next_big < buffer.big_at.size() && buffer.big_at[next_big] == i)
            terms.push_back(buffer.bigs[next_big++]);
        else
            terms.emplace_back(static_cast<long>(buffer.words[i]));
    }
    return terms;
}

// The first count certified terms; CertificationFailure when fewer can be.
TermBuffer certified_terms(const RealInput& r, std::uint64_t count, const StopFlag& flag) {
    TermBuffer buffer;
    const auto on = [&](const Integer& a) {
        if (term_count(buffer) % 4096 == 4095) stop_if_asked(flag);
        push_term(buffer, a);
    };
    if (r.exact && is_rational(*r.exact)) {
        for (const Integer& a : rational_terms(r.exact->p, r.exact->q)) {
            if (term_count(buffer) == count) break;
            push_term(buffer, a);
        }
    } else if (r.exact) {
        for_each_leading_term(*r.exact, count, on);
    } else if (r.constant) {
        for_each_constant_term(*r.constant, count, on, 0, stop_report(flag));
    } else {
        const std::size_t got =
            for_each_certified_term(r.expression, count, on, 0, stop_report(flag));
        if (got < count)
            throw CertificationFailure{r.label + ": only " + std::to_string(got) +
                                           " terms could be certified (the value may be rational)",
                                       integers_of(buffer)};
    }
    return buffer;
}

// The first count certified terms of the kind: exact for a rational, else read off leading
// regular terms (exact for a quadratic irrational, whose period is never walked: it may be far
// longer than the terms asked).
TermBuffer certified_kind_terms(const RealInput& r, std::uint64_t count, Kind kind,
                                const StopFlag& flag) {
    const std::string work = r.label + " in " + std::string(kind_name(kind)) + " terms";
    if (r.exact && is_rational(*r.exact))
        return kind_terms(kind, finite_regular(rational_terms(r.exact->p, r.exact->q), true), count,
                          flag, work);
    const RegularSource regular = [&](std::uint64_t n,
                                      const std::function<void(const Integer& a)>& term) {
        std::vector<Integer> terms;
        try {
            terms = integers_of(certified_terms(r, n, flag));
        } catch (const CertificationFailure& e) {
            terms = e.terms;
        }
        for (const Integer& a : terms)
            term(a);
        return std::uint64_t{terms.size()};
    };
    TermBuffer out;
    const std::uint64_t got =
        for_each_certified_kind_term(kind, count, regular, [&](const Integer& a) {
            if (term_count(out) % 4096 == 4095) stop_if_asked(flag);
            push_term(out, a);
        });
    if (got < count)
        throw CertificationFailure{r.label + ": only " + std::to_string(got) +
                                       " terms could be certified (the value may be rational)",
                                   integers_of(out)};
    return out;
}

py::list real_terms(const RealInput& r, py::handle count_value, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    const std::uint64_t count = count_from_python(count_value, "terms");
    check_terms_fit("real " + r.label + " with " + std::to_string(count) + " terms", count);
    const bool small = r.exact && count <= 1000 && below_bits(r.exact->d, 64) &&
                       (is_rational(*r.exact) || below_bits(r.exact->q, 32));
    const TermBuffer terms = run_work<TermBuffer>(
        [r, count, kind](const StopFlag& flag) {
            if (kind == Kind::regular) return certified_terms(r, count, flag);
            return certified_kind_terms(r, count, kind, flag);
        },
        small);
    return python_terms<py::list>(terms);
}

// ("rational", num, den), ("quadratic", p, b, d, q) or None: the exact value when one is known.
py::object exact_of(const QuadraticIrrational& x) {
    if (is_rational(x))
        return py::make_tuple("rational", python_from_integer(x.p), python_from_integer(x.q));
    return py::make_tuple("quadratic", python_from_integer(x.p), python_from_integer(x.b),
                          python_from_integer(x.d), python_from_integer(x.q));
}

py::object real_exact(const RealInput& r) {
    if (!r.exact) return py::none();
    return exact_of(*r.exact);
}

// Thrown from inside the walk of a period once it is longer than asked.
struct PastLimit {};

// (preperiod, period) of an exact value, or None when they have more than limit terms together.
py::object real_periodic(const RealInput& r, std::uint64_t limit) {
    if (!r.exact) throw py::value_error(quoted(r.label) + " is not known to be periodic");
    const QuadraticIrrational x = *r.exact;
    const bool small = is_rational(x) ? below_bits(x.p, 4096) && below_bits(x.q, 4096)
                                      : below_bits(x.d, 32) && below_bits(x.q, 32);
    using Parts = std::optional<std::pair<TermBuffer, TermBuffer>>;
    Parts parts = run_work<Parts>(
        [x, limit](const StopFlag& flag) -> Parts {
            std::pair<TermBuffer, TermBuffer> out;
            std::uint64_t done = 0;
            try {
                for_each_periodic_term(x, [&](const Integer& a, bool periodic) {
                    if (++done > limit) throw PastLimit{};
                    if (done % 4096 == 0) stop_if_asked(flag);
                    push_term(periodic ? out.second : out.first, a);
                });
            } catch (const PastLimit&) {
                return std::nullopt;
            }
            return out;
        },
        small);
    if (!parts) return py::none();
    return py::make_tuple(python_terms<py::tuple>(parts->first),
                          python_terms<py::tuple>(parts->second));
}

RealNumber real_number(const RealInput& r) {
    if (r.fraction) return exact_number(*r.fraction);
    try {
        return expression_number(r.expression);
    } catch (const ExpressionError& e) {
        throw py::value_error(quoted(r.label) + ": " + e.message);
    }
}

Integer max_denominator(py::handle value) {
    constexpr std::size_t max_bits = std::size_t{1} << 20;
    Integer d = integer_from_python(value);
    if (d < 1)
        throw py::value_error("max_denominator takes an integer of at least 1: " + quoted(d));
    if (!below_bits(d, max_bits))
        throw py::value_error("max_denominator is too large: " + quoted(d) + ", above 2^" +
                              std::to_string(max_bits) + " - 1");
    return d;
}

[[noreturn]] void undecided(const RealInput& r) {
    throw CertificationFailure{
        r.label + ": no precision decides the nearest fraction (the value may be rational)", {}};
}

py::object approx(const RealInput& r, py::handle max_den_value) {
    Integer max_den = max_denominator(max_den_value);
    RealNumber x = real_number(r);
    const bool small = r.exact && below_bits(max_den, 64);
    const Fraction f = run_work<Fraction>(
        [x = std::move(x), max_den = std::move(max_den), r](const StopFlag& flag) {
            try {
                return best_approximation(x, max_den, false, stop_report(flag)).value;
            } catch (const UndecidedComparison&) {
                undecided(r);
            }
        },
        small);
    return coprime_fraction(f.num, f.den);
}

py::list best_approximations(const RealInput& r, py::handle max_den_value) {
    Integer max_den = max_denominator(max_den_value);
    RealNumber x = real_number(r);
    const bool small = r.exact && below_bits(max_den, 64);
    using Found = std::vector<Approximation>;
    const Found found = run_work<Found>(
        [x = std::move(x), max_den = std::move(max_den), r](const StopFlag& flag) {
            Found out;
            try {
                for_each_best_approximation(
                    x, max_den,
                    [&](const Approximation& a) {
                        stop_if_asked(flag);
                        out.push_back(a);
                    },
                    false, stop_report(flag));
            } catch (const UndecidedComparison&) {
                undecided(r);
            }
            return out;
        },
        small);
    py::list out(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        out[i] = py::make_tuple(coprime_fraction(found[i].value.num, found[i].value.den),
                                found[i].kind == ApproximationKind::convergent ? "convergent"
                                                                               : "semiconvergent");
    return out;
}

// The coefficients of the polynomial text denotes; a constant has no root to give, or a root
// everywhere.
std::vector<Fraction> parse_polynomial(const std::string& text) {
    if (without_spaces(text).empty()) throw py::value_error("empty polynomial: " + quoted(text));
    std::vector<Fraction> coefficients;
    try {
        coefficients = polynomial_of(parse_expression(text, Variable::x));
    } catch (const ExpressionError& e) {
        throw py::value_error(e.message + ": " + quoted(text));
    } catch (const PolynomialError& e) {
        throw py::value_error("not a polynomial in x with rational coefficients, " + e.message +
                              ": " + quoted(text));
    }
    if (coefficients.size() < 2)
        throw py::value_error("a polynomial of degree 1 or more expected: " + quoted(text));
    return coefficients;
}

// The roots' terms of the kind, each counted before it is held.
std::vector<TermBuffer> kind_roots(const std::vector<Fraction>& coefficients, std::uint64_t count,
                                   Kind kind, const StopFlag& flag) {
    std::vector<TermBuffer> out;
    for (const RegularTerms& regular :
         kind_root_terms(kind, coefficients, count, stop_report(flag)))
        out.push_back(kind_terms(kind, regular, count, flag, "roots"));
    return out;
}

py::list roots(const std::string& text, py::handle count_value, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    const std::uint64_t count = count_from_python(count_value, "terms");
    if (kind != Kind::regular) {
        const std::vector<TermBuffer> found = run_work<std::vector<TermBuffer>>(
            [text, count, kind](const StopFlag& flag) {
                const std::vector<Fraction> coefficients = parse_polynomial(text);
                const std::uint64_t degree = coefficients.size() - 1;
                check_terms_fit("roots with " + std::to_string(count) + " terms",
                                count > UINT64_MAX / degree ? UINT64_MAX : count * degree);
                return kind_roots(coefficients, count, kind, flag);
            },
            false);
        py::list out(found.size());
        for (std::size_t i = 0; i < found.size(); ++i)
            out[i] = python_terms<py::list>(found[i]);
        return out;
    }
    using Roots = std::vector<std::vector<Integer>>;
    // Expanding the polynomial may take long too, (x + 1/3)^1000: off the GIL with the rest.
    const Roots found = run_work<Roots>(
        [text, count](const StopFlag& flag) {
            const std::vector<Fraction> coefficients = parse_polynomial(text);
            const std::uint64_t degree = coefficients.size() - 1;
            check_terms_fit("roots with " + std::to_string(count) + " terms",
                            count > UINT64_MAX / degree ? UINT64_MAX : count * degree);
            return real_root_terms(coefficients, count, stop_report(flag));
        },
        false);
    py::list out(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        out[i] = python_list(found[i]);
    return out;
}

py::object value_of(const WrittenExpansion& expansion) {
    const bool small = expansion.preperiod.size() + expansion.period.size() <= 4096;
    const QuadraticIrrational x = run_work<QuadraticIrrational>(
        [expansion](const StopFlag&) { return expansion_value(expansion); }, small);
    return exact_of(x);
}

py::object value_of_text(const std::string& text, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    WrittenExpansion expansion;
    try {
        expansion = parse_written_expansion(text, kind);
    } catch (const WrittenExpansionError& e) {
        throw py::value_error(e.message + ": " + quoted(text));
    }
    return value_of(expansion);
}

// The terms before the period and the period, which keep the kind's rule (kind_fault).
py::object value_of_terms(const py::sequence& preperiod, const py::sequence& period,
                          const std::string& kind_text) {
    WrittenExpansion expansion;
    expansion.kind = kind_from_name(kind_text);
    for (const py::handle term : preperiod)
        expansion.preperiod.push_back(integer_from_python(term));
    for (const py::handle term : period)
        expansion.period.push_back(integer_from_python(term));
    if (expansion.preperiod.empty() && expansion.period.empty())
        throw py::value_error("an expansion needs a term: '[]'");
    if (const std::optional<KindFault> fault =
            kind_fault(expansion.kind, expansion.preperiod, expansion.period)) {
        const Integer& a = fault->index < expansion.preperiod.size()
                               ? expansion.preperiod[fault->index]
                               : expansion.period[fault->index - expansion.preperiod.size()];
        // The message names the term as a word would; one too long is named by its size.
        std::string message = fault->message;
        if (!below_bits(a, 4096))
            message = message.substr(0, message.rfind(", found ")) + ", found " + quoted(a);
        throw py::value_error(message + " at position " + std::to_string(fault->index + 1));
    }
    return value_of(expansion);
}

std::string format_quadratic(py::handle p, py::handle b, py::handle d, py::handle q) {
    return format_value(QuadraticIrrational{integer_from_python(p), integer_from_python(b),
                                            integer_from_python(d), integer_from_python(q)});
}

// h_i / k_i of the terms as they come, from any iterable: h_i = a_i h_{i-1} + e h_{i-2} with
// e = -1 for backward terms and 1 otherwise, and the same for k, from h_{-1} = 1, h_{-2} = 0,
// k_{-1} = 0, k_{-2} = e.  Two consecutive convergents have h_i k_{i-1} - h_{i-1} k_i = +-1,
// so each is in lowest terms.  Terms of another kind keep its rule, checked on the last three
// terms: the rule binds each term after the first and each pair after the first term.
struct Convergents {
    py::object terms;
    Kind kind = Kind::regular;
    KindConvergent c;
    std::vector<Integer> last; // the last terms, at most three, for the kind's rule
    std::uint64_t index = 0;
};

py::object next_convergent(Convergents& c) {
    const py::object term = py::reinterpret_steal<py::object>(PyIter_Next(c.terms.ptr()));
    if (!term) {
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        throw py::stop_iteration();
    }
    const Integer a = integer_from_python(term);
    const std::uint64_t i = c.index++;
    if (c.kind != Kind::regular) {
        if (c.last.size() == 3) c.last.erase(c.last.begin());
        c.last.push_back(a);
        if (const std::optional<KindFault> fault = kind_fault(c.kind, c.last, {}))
            throw py::value_error(fault->message + " at a_" +
                                  std::to_string(i + 1 - c.last.size() + fault->index));
    }
    push_convergent(c.kind, c.c, a);
    if (sgn(c.c.k) == 0)
        throw py::value_error("convergent " + std::to_string(i) +
                              " has the denominator 0: " + quoted(c.c.h) + "/0");
    if (sgn(c.c.k) < 0) return coprime_fraction(-c.c.h, -c.c.k);
    return coprime_fraction(c.c.h, c.c.k);
}

void raise_certification(const CertificationFailure& e) {
    const py::object error = py::module_::import("contfrac").attr("CertificationError");
    const py::object instance = error(e.message, python_list(e.terms));
    PyErr_SetObject(error.ptr(), instance.ptr());
}

// pybind11's translators take the pointer by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void translate_failure(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const MemoryFailure& e) {
        PyErr_SetString(PyExc_MemoryError, e.message.c_str());
    } catch (const CertificationFailure& e) {
        raise_certification(e);
    }
}

} // namespace
} // namespace contfrac

PYBIND11_MODULE(_contfrac, m) {
    using namespace contfrac;
    m.doc() = "The contfrac engine; use the package contfrac, which gives these calls their shape.";
    py::register_exception_translator(&translate_failure);
    m.def("sqrt", &sqrt_period, py::arg("n"));
    m.def("sqrt_kind", &sqrt_kind, py::arg("n"), py::arg("kind"));
    m.def("pell", &pell, py::arg("n"), py::arg("k"), py::arg("negative"), py::arg("solutions"));
    m.def("regulator", &regulator, py::arg("n"));
    m.def("steps", &steps, py::arg("n"));
    m.def("rational", &rational, py::arg("num"), py::arg("den"), py::arg("truncate"),
          py::arg("kind"));
    m.def("roots", &roots, py::arg("poly"), py::arg("terms"), py::arg("kind"));
    m.def("value_of_text", &value_of_text, py::arg("text"), py::arg("kind"));
    m.def("value_of_terms", &value_of_terms, py::arg("preperiod"), py::arg("period"),
          py::arg("kind"));
    m.def("format_quadratic", &format_quadratic);
    m.def("wait_for_all_work", &wait_for_all_work, py::arg("seconds"));
    // The crossing alone, for the benchmark: an int in and its bit length out, and
    // the best time of handing back 2^bits - 1, made here beforehand.
    m.def("bit_length",
          [](py::handle n) { return mpz_sizeinbase(integer_from_python(n).get_mpz_t(), 2); });
    m.def("hand_back_seconds", [](std::size_t bits, int repeat) {
        Integer x;
        mpz_setbit(x.get_mpz_t(), bits);
        x -= 1;
        double best = 1e300;
        for (int i = 0; i < repeat; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const py::object made = python_from_integer(x);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    });

    py::class_<RealInput>(m, "Real")
        .def(py::init(&real_from_text), py::arg("text"))
        .def(py::init(&real_from_fraction), py::arg("num"), py::arg("den"))
        .def_readonly("label", &RealInput::label)
        .def("terms", &real_terms, py::arg("count"), py::arg("kind") = "regular")
        .def("exact", &real_exact)
        .def("periodic", &real_periodic, py::arg("limit"))
        .def("approx", &approx, py::arg("max_denominator"))
        .def("best_approximations", &best_approximations, py::arg("max_denominator"));

    py::class_<Convergents>(m, "Convergents")
        .def(py::init([](const py::iterable& terms, const std::string& kind) {
                 Convergents c;
                 c.kind = kind_from_name(kind);
                 c.c = first_convergent(c.kind);
                 c.terms = py::iter(terms);
                 return c;
             }),
             py::arg("terms"), py::arg("kind"))
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &next_convergent);
}
