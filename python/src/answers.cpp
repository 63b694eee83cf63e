#include "answers.hpp"

#include <climits>

#include "arguments.hpp"

namespace py = pybind11;

namespace contfrac {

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

py::list python_list(const std::vector<Integer>& terms) {
    py::list out(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i)
        out[i] = python_from_integer(terms[i]);
    return out;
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

// ("rational", num, den), ("quadratic", p, b, d, q) or None: the exact value when one is known.
py::object exact_of(const QuadraticIrrational& x) {
    if (is_rational(x))
        return py::make_tuple("rational", python_from_integer(x.p), python_from_integer(x.q));
    return py::make_tuple("quadratic", python_from_integer(x.p), python_from_integer(x.b),
                          python_from_integer(x.d), python_from_integer(x.q));
}

} // namespace contfrac
