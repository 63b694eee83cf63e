// contfrac real X: the continued fraction of a decimal literal, expanded exactly as the
// rational it denotes, or of pi, e or phi, every term certified; then its convergents, as
// pi_cf prints them.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/terms.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t constant_default_terms = 10;

struct RealRequest {
    std::string input;
    std::optional<Constant> constant;
    bool negated = false;               // -pi, -e, -phi
    Fraction value;                     // when not a constant
    std::optional<std::uint64_t> terms; // at most this many
    bool only_terms = false;
    bool json = false;
};

std::optional<Constant> constant_named(const std::string& name) {
    if (name == "pi") return Constant::pi;
    if (name == "e") return Constant::e;
    if (name == "phi") return Constant::phi;
    return std::nullopt;
}

// The terms of -x, passed on as those of x = [a_0; a_1, a_2, ...] come:
// -x = [-a_0 - 1; 1, a_1 - 1, a_2, ...], where a zero a_1 - 1 merges its neighbours into
// [-a_0 - 1; a_2 + 1, a_3, ...].  At most count terms are passed on.
struct Negation {
    std::size_t seen = 0;
    std::size_t passed = 0;
    std::size_t count = 0;
    bool merged = false;
    Integer scratch;
};

template <class On>
void negate_term(Negation& n, const Integer& a, On&& on) {
    const auto pass = [&](const Integer& b) {
        if (n.passed < n.count) on(b);
        ++n.passed;
    };
    const std::size_t k = n.seen++;
    if (k == 0) {
        n.scratch = -a - 1;
        pass(n.scratch);
    } else if (k == 1 && a == 1) {
        n.merged = true;
    } else if (k == 1) {
        n.scratch = 1;
        pass(n.scratch);
        n.scratch = a - 1;
        pass(n.scratch);
    } else if (k == 2 && n.merged) {
        n.scratch = a + 1;
        pass(n.scratch);
    } else {
        pass(a);
    }
}

// Calls on with the first count terms of the constant, or of its negative.
void for_each_real_term(const RealRequest& r, std::size_t count,
                        const std::function<void(const Integer& a)>& on) {
    if (!r.negated) {
        for_each_constant_term(*r.constant, count, on);
        return;
    }
    // -x has at most one term more than x in the first count + 1 of x.
    Negation n;
    n.count = count;
    for_each_constant_term(*r.constant, count + 1,
                           [&](const Integer& a) { negate_term(n, a, on); });
}

std::vector<Integer> real_terms(const RealRequest& r) {
    if (r.constant) {
        std::vector<Integer> terms;
        for_each_real_term(r, r.terms.value_or(constant_default_terms),
                           [&terms](const Integer& a) { terms.push_back(a); });
        return terms;
    }
    std::vector<Integer> terms = rational_terms(r.value.num, r.value.den);
    if (r.terms && *r.terms < terms.size()) terms.resize(*r.terms);
    return terms;
}

// The line of terms of a constant, or its JSON, as the terms come: ten million terms of pi
// are never all held.
void print_constant_terms(Output& out, const RealRequest& r) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.input);
        put(out, ",\"terms\":[");
    }
    bool first = true;
    const Progress shown = counted_progress("terms of " + r.input);
    std::uint64_t done = 0;
    for_each_real_term(r, r.terms.value_or(constant_default_terms), [&](const Integer& a) {
        if (shown && ++done % 4096 == 0) shown(done);
        if (r.json) {
            if (!first) put(out, ',');
            put_json_integer(out, a);
        } else {
            put_integer(out, a);
            put(out, ' ');
        }
        first = false;
        flush_or_stop(out);
    });
    put(out, r.json ? "]}\n" : "\n");
}

void print_real(Output& out, const RealRequest& r) {
    if (r.constant && r.only_terms) {
        print_constant_terms(out, r);
        return;
    }
    const std::vector<Integer> terms = real_terms(r);
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.input);
        put(out, ',');
        put_json_terms(out, terms, r.only_terms);
        put(out, "}\n");
        return;
    }
    put_terms(out, terms);
    put(out, r.only_terms ? "\n" : "\n\n\n");
    if (r.only_terms) return;
    put_convergents(out, terms, [](Output& o, std::size_t, const Integer& h, const Integer& k) {
        put_integer(o, h);
        put(o, '/');
        put_integer(o, k);
        put(o, "\n\n");
    });
}

// Why text is not a decimal literal: an exponent past the bound is named.
std::string decimal_error(const std::string& text) {
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string::npos && e > 0 && parse_decimal(text.substr(0, e))) {
        const std::string exponent = text.substr(e + 1);
        const std::string digits =
            exponent.substr(exponent.starts_with('-') || exponent.starts_with('+') ? 1 : 0);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            return "exponent out of range (at most 10^8 either way): '" + exponent + "' in '" +
                   text + "'";
    }
    return "not a decimal number: '" + text + "'";
}

struct RealArguments {
    std::string number;
    std::string terms;
    const CLI::Option* terms_option = nullptr;
    bool only_terms = false;
    Shared shared;
};

} // namespace

void add_real(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("real", "expansion of a decimal number or of pi, e, phi");
    auto args = std::make_shared<RealArguments>();
    sub->add_option("X", args->number, "a decimal literal (-12.5e-3) or pi, e, phi, -pi, -e, -phi")
        ->required();
    args->terms_option =
        sub->add_option("--terms", args->terms, "at most K terms (pi, e, phi: 10)")->type_name("K");
    sub->add_flag("--only-terms", args->only_terms, "the line of terms alone");
    add_json_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        RealRequest request;
        request.input = args->number;
        request.constant = constant_named(args->number);
        if (!request.constant && args->number.starts_with('-')) {
            request.constant = constant_named(args->number.substr(1));
            request.negated = request.constant.has_value();
        }
        if (!request.constant) {
            if (args->number.empty()) throw UsageError{"empty argument: ''"};
            std::optional<Fraction> value = parse_decimal(args->number);
            if (!value) throw UsageError{decimal_error(args->number)};
            request.value = std::move(*value);
        }
        if (given(args->terms_option)) request.terms = parse_count(args->terms, "--terms");
        request.only_terms = args->only_terms;
        request.json = args->shared.json;
        invocation.run = [request](Output& out) { print_real(out, request); };
    });
}

} // namespace contfrac
