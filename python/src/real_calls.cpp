#include "real_calls.hpp"

#include <pybind11/stl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answers.hpp"
#include "arguments.hpp"
#include "engine/expansions/best_approximation.hpp"
#include "engine/expansions/kinds.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/generalized/generalized.hpp"
#include "engine/reals/constant.hpp"
#include "engine/reals/expansion.hpp"
#include "engine/reals/expression.hpp"
#include "engine/reals/polynomial_roots.hpp"
#include "engine/reals/quadratic_irrational.hpp"
#include "engine/reals/real_value.hpp"
#include "engine/reals/work_steps.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// A real number as the language writes it, or an exact fraction: what real, expansion,
// approx and best_approximations read.
struct RealInput {
    std::string label;
    Expression expression;
    std::optional<Constant> constant;         // pi or e alone, streamed from Arb's constants
    std::optional<QuadraticIrrational> exact; // a rational or a quadratic irrational
    std::optional<Fraction> fraction;         // given as a fraction
    std::optional<WrittenExpansion> written;  // the bracket form, exact or ended by a rule
};

bool has_rule(const RealInput& r) {
    return r.written && !r.written->rule.empty();
}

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

// The bracket form, as contfrac real reads it: a finite or periodic expansion's exact value, or
// a rule's terms as it writes them.
RealInput parse_bracket(const std::string& text) {
    RealInput r;
    r.label = without_spaces(text);
    WrittenExpansion written;
    try {
        written = parse_written_expansion(text);
    } catch (const WrittenExpansionError& e) {
        throw py::value_error(quoted(text) + ": " + e.message);
    }
    if (written.rule.empty())
        r.exact = expansion_value(written);
    else
        r.label = print_written_expansion(written);
    r.written = std::move(written);
    return r;
}

RealInput parse_real(const std::string& text) {
    if (const std::size_t at = text.find_first_not_of(" \t\n\r");
        at != std::string::npos && text[at] == '[')
        return parse_bracket(text);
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

// A short text with no power and numbers of a word each, none in e-notation (1e99999999 is a
// power too): its exact value, if it has one, is small, and found on the caller's thread.
bool small_text(const std::string& text) {
    constexpr std::size_t short_text = 200;
    if (text.size() > short_text || text.find('^') != std::string::npos) return false;
    std::size_t digits = 0;
    bool after_number = false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if ((c == 'e' || c == 'E') && after_number) return false;
        digits = digit ? digits + 1 : 0;
        if (digits > 18) return false;
        after_number = digit || c == '.' || (after_number && (c == ' ' || c == '\t'));
    }
    return true;
}

// Off the GIL unless small: an exact value may be a power of millions of digits (3^(10^7)).
RealInput real_from_text(const std::string& text) {
    const WorkName name("real(" + quoted(text) + ")");
    return run_work<RealInput>([text](const StopFlag&) { return parse_real(text); },
                               small_text(text));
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

StepReport stop_report(const StopFlag& flag) {
    return [&flag](const WorkStep&) { stop_if_asked(flag); };
}

// Why only got terms could be certified, in the words of contfrac real: a cf(...) that converges
// too slowly says so, at the precision those terms and a margin need.
std::string shortfall(const RealInput& r, std::uint64_t got) {
    const std::string why = convergence_shortfall(
        r.expression, static_cast<long>(3.5 * static_cast<double>(got + 8)) + 64);
    return r.label + ": only " + std::to_string(got) + " terms could be certified" +
           (why.empty() ? " (the value may be rational)" : "; " + why);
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
    } else if (has_rule(r)) {
        for_each_written_term(*r.written, count, on);
    } else {
        const std::size_t got =
            for_each_certified_term(r.expression, count, on, 0, stop_report(flag));
        if (got < count) throw CertificationFailure{shortfall(r, got), integers_of(buffer)};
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
    if (got < count) throw CertificationFailure{shortfall(r, got), integers_of(out)};
    return out;
}

py::list real_terms(const RealInput& r, py::handle count_value, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    const std::uint64_t count = count_from_python(count_value, "terms");
    check_terms_fit("real " + r.label + " with " + std::to_string(count) + " terms", count);
    // pi and e to a hundred terms are read off Arb's constants, which it keeps, in microseconds.
    const bool small =
        (r.constant && count <= 100) || (r.exact && count <= 1000 && below_bits(r.exact->d, 64) &&
                                         (is_rational(*r.exact) || below_bits(r.exact->q, 32)));
    const TermBuffer terms = run_work<TermBuffer>(
        [r, count, kind](const StopFlag& flag) {
            if (kind == Kind::regular) return certified_terms(r, count, flag);
            return certified_kind_terms(r, count, kind, flag);
        },
        small);
    return python_terms<py::list>(terms);
}

// count certified decimal digits, as contfrac writes them: for an expression its first count
// significant digits, cut (real --digits); for a rule of the bracket form count decimals after
// the point, truncated (value --digits).
std::string real_digits(const RealInput& r, py::handle count_value) {
    const std::uint64_t count = count_from_python(count_value, "digits");
    check_terms_fit("digits of " + r.label + " with " + std::to_string(count) + " digits", count);
    return run_work<std::string>(
        [r, count](const StopFlag& flag) {
            if (has_rule(r)) return rule_digits(*r.written, count);
            const Expression x = r.expression.nodes.empty()
                                     ? parse_expression(format_value(*r.exact))
                                     : r.expression;
            if (std::optional<std::string> digits = certified_digits(x, count, stop_report(flag)))
                return *digits;
            const std::string why =
                convergence_shortfall(x, static_cast<long>(static_cast<double>(count) * 3.33));
            throw CertificationFailure{
                r.label + ": the digits asked could not all be certified" +
                    (why.empty() ? std::string(" (the value may be rational)") : "; " + why),
                {}};
        },
        r.exact && count <= 1000);
}

// The rule of a generalized continued fraction, certified as it is made: its text, and the
// figures of contfrac real --measure.
struct RuleInput {
    GeneralizedRule rule;
    RuleCertificate certificate;
    std::string text; // cf(b0, a, b) as the language writes it
};

RulePolynomial polynomial_argument(const std::string& text) {
    try {
        return parse_rule_polynomial(text);
    } catch (const RuleError& e) {
        throw py::value_error(quoted(text) + ": " + e.message);
    }
}

RuleInput rule_from_texts(const std::string& b0, const std::string& a, const std::string& b) {
    RuleInput r;
    const RulePolynomial first = polynomial_argument(b0);
    if (degree(first) > 0)
        throw py::value_error(quoted(b0) + ": b0 is a number, not a polynomial in n");
    r.rule.b0 = first.coefficients.empty() ? Rational(0) : first.coefficients[0];
    r.rule.a = polynomial_argument(a);
    r.rule.b = polynomial_argument(b);
    r.text = print_generalized_rule(r.rule);
    try {
        r.certificate = certify_rule(r.rule);
    } catch (const RuleError& e) {
        throw py::value_error(r.text + ": " + e.message);
    }
    if (!r.certificate.proven && !r.certificate.exact)
        throw py::value_error(r.text + ": " + r.certificate.refusal);
    return r;
}

py::tuple rule_measures(const RuleInput& r, py::handle digits_value) {
    const std::uint64_t digits = count_from_python(digits_value, "digits");
    if (r.certificate.exact)
        throw py::value_error(r.text + ": the continued fraction ends, its value is rational");
    if (digits < 10)
        throw py::value_error("measures take at least 10 digits, not " + std::to_string(digits));
    const RuleMeasures m = run_work<RuleMeasures>(
        [r, digits](const StopFlag&) { return measure_rule(r.rule, r.certificate, digits); },
        false);
    py::list at;
    for (const RuleMeasure& x : m.at)
        at.append(py::make_tuple(x.n, x.q_digits, x.gcd_digits, x.error_digits, x.delta));
    return py::make_tuple(m.digits_per_term, m.gcd_digits_per_term, at);
}

py::object real_exact(const RealInput& r) {
    if (!r.exact) return py::none();
    return exact_of(*r.exact);
}

// Thrown from inside the walk of a period once it is longer than asked.
struct PastLimit {};

// (preperiod, period) of an exact value in terms of the kind, or None when they have more than
// limit terms together.  Another kind is read off the regular pre-period and period, which are
// within the limit first: the backward period can be far longer than the regular one.
py::object real_periodic(const RealInput& r, std::uint64_t limit, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    if (!r.exact) throw py::value_error(quoted(r.label) + " is not known to be periodic");
    const QuadraticIrrational x = *r.exact;
    const bool small = is_rational(x) ? below_bits(x.p, 4096) && below_bits(x.q, 4096)
                                      : below_bits(x.d, 32) && below_bits(x.q, 32);
    using Parts = std::optional<std::pair<TermBuffer, TermBuffer>>;
    Parts parts = run_work<Parts>(
        [x, limit, kind](const StopFlag& flag) -> Parts {
            std::pair<TermBuffer, TermBuffer> out;
            RegularTerms regular;
            PeriodShape shape;
            std::uint64_t done = 0;
            try {
                shape = for_each_periodic_term(x, [&](const Integer& a, bool periodic) {
                    if (++done > limit) throw PastLimit{};
                    if (done % 4096 == 0) stop_if_asked(flag);
                    if (kind == Kind::regular)
                        push_term(periodic ? out.second : out.first, a);
                    else
                        push_regular(regular, a);
                });
            } catch (const PastLimit&) {
                return std::nullopt;
            }
            if (kind == Kind::regular) return out;
            if (shape.period == 0) { // a rational: its terms of the kind end
                if (kind_term_count(kind, regular, limit + 1) > limit) return std::nullopt;
                out.first = kind_terms(kind, regular, limit, flag, "the terms of a rational");
                return out;
            }
            regular.periodic_from = shape.period > 0 ? shape.preperiod : 0;
            regular.period = shape.period;
            const KindShape kind_parts = kind_shape(kind, regular);
            if (kind_parts.preperiod + kind_parts.period > limit) return std::nullopt;
            done = 0;
            for_each_kind_periodic_term(kind, regular, [&](const Integer& a, bool periodic) {
                if (++done % 4096 == 0) stop_if_asked(flag);
                push_term(periodic ? out.second : out.first, a);
            });
            return out;
        },
        small);
    if (!parts) return py::none();
    return py::make_tuple(python_terms<py::tuple>(parts->first),
                          python_terms<py::tuple>(parts->second));
}

RealNumber real_number(const RealInput& r) {
    if (r.fraction) return exact_number(*r.fraction);
    // The bracket form: a finite one's exact rational, else its terms, exact.
    if (r.written && r.written->period.empty() && r.written->rule.empty())
        return exact_number({r.exact->p, r.exact->q});
    if (r.written)
        return terms_number([w = *r.written](std::size_t count, const auto& on) {
            return for_each_written_term(w, count, on);
        });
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
    const bool small = (r.exact || r.constant) && below_bits(max_den, 64);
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

// For each root in order, its pre-period and period of the kind when it is a quadratic
// irrational, else None.
py::list root_periods(const std::string& text, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    using Parts = std::vector<std::optional<std::pair<TermBuffer, TermBuffer>>>;
    const Parts found = run_work<Parts>(
        [text, kind](const StopFlag& flag) {
            Parts out;
            for (const std::optional<QuadraticIrrational>& x :
                 quadratic_roots(parse_polynomial(text))) {
                out.emplace_back();
                if (!x) continue;
                std::pair<TermBuffer, TermBuffer> parts;
                std::uint64_t done = 0;
                const auto on = [&](const Integer& a, bool periodic) {
                    if (++done % 4096 == 0) stop_if_asked(flag);
                    push_term(periodic ? parts.second : parts.first, a);
                };
                if (kind == Kind::regular)
                    for_each_periodic_term(*x, on);
                else
                    for_each_kind_periodic_term(kind, regular_terms_of(*x), on);
                out.back() = std::move(parts);
            }
            return out;
        },
        false);
    py::list out(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        out[i] = found[i] ? py::object(py::make_tuple(python_terms<py::tuple>(found[i]->first),
                                                      python_terms<py::tuple>(found[i]->second)))
                          : py::object(py::none());
    return out;
}

// The language's constants and its functions as called, sqrt(x) and root(x, n): what the
// parser reads, for help().
py::tuple language_names() {
    py::list constants;
    for (const NamedConstant c : named_constants)
        constants.append(std::string(constant_name(c)));
    py::list functions;
    for (const MathFunction f : math_functions)
        functions.append(std::string(function_name(f)) +
                         (function_arguments(f) == 2 ? "(x, n)" : "(x)"));
    return py::make_tuple(py::tuple(constants), py::tuple(functions));
}

} // namespace

void add_real_calls(py::module_& m) {
    m.def("names", &language_names);
    m.def("roots", &roots, py::arg("poly"), py::arg("terms"), py::arg("kind"));
    m.def("root_periods", &root_periods, py::arg("poly"), py::arg("kind"));
    py::class_<RuleInput>(m, "Rule")
        .def(py::init(&rule_from_texts), py::arg("b0"), py::arg("a"), py::arg("b"))
        .def_readonly("text", &RuleInput::text)
        .def("measures", &rule_measures, py::arg("digits"));
    py::class_<RealInput>(m, "Real")
        .def(py::init(&real_from_text), py::arg("text"))
        .def(py::init(&real_from_fraction), py::arg("num"), py::arg("den"))
        .def_readonly("label", &RealInput::label)
        .def("terms", &real_terms, py::arg("count"), py::arg("kind") = "regular")
        .def("exact", &real_exact)
        .def("digits", &real_digits, py::arg("count"))
        .def("periodic", &real_periodic, py::arg("limit"), py::arg("kind") = "regular")
        .def("approx", &approx, py::arg("max_denominator"))
        .def("best_approximations", &best_approximations, py::arg("max_denominator"));
}

} // namespace contfrac
