#pragma once

// The other continued fractions of a real number x, read off its regular one.
//
//   nearest   a_0 = the integer nearest x, a tie going up (x - a_0 in [-1/2, 1/2)), then
//             x_{i+1} = 1 / (x_i - a_i): x = a_0 + 1 / (a_1 + 1 / (a_2 + ...)) with signed
//             terms, |a_i| >= 2.
//   backward  a_0 = ceil(x), then x_{i+1} = 1 / (a_i - x_i): x = a_0 - 1 / (a_1 - 1 / (a_2 - ...))
//             with a_i >= 2 (Hirzebruch-Jung).
//
// Both are read from the regular terms a_k and their tails t_k = [a_k; a_{k+1}, ...] by a small
// machine.  A nearest tail is +-t_k or +-(t_k + 1): where the regular expansion has a term 1 the
// nearest one rounds up and the sign turns (singularisation).  A backward tail is t_k + 1, or
// lies in the run of a_k - 1 twos that a regular term becomes: [a_0; a_1, a_2, a_3, ...] is
// [[a_0 + 1, 2 (a_1 - 1 times), a_2 + 2, 2 (a_3 - 1 times), a_4 + 2, ...]].  So any size works, a
// period comes from the regular period without walking the kind's own (a backward period can be
// far longer), and a certified prefix of regular terms decides a prefix of the kind's terms.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../integers/integer.hpp"
#include "../pell/quadratic.hpp"
#include "../reals/expansion.hpp"
#include "../reals/quadratic_irrational.hpp"
#include "../reals/work_steps.hpp"

namespace contfrac {

enum class Kind { regular, nearest, backward };

inline constexpr std::string_view kind_list = "regular, nearest, backward";

std::string_view kind_name(Kind kind);
std::optional<Kind> kind_named(std::string_view name);

// Regular terms read by place, a word each where they fit: a finite list, which either ends
// the number or is only the certified start of a longer expansion; or a pre-period followed by
// a period repeated for ever.  Every term but the first is >= 1, and a finite list that ends
// the number has its canonical last term (>= 2 when it is not a_0).
struct RegularTerms {
    std::vector<std::uint64_t> words; // a term below 2^63, or 2^63 + its place in big
    std::vector<Integer> big;
    std::size_t periodic_from = 0; // the pre-period's length when period > 0
    std::size_t period = 0;        // 0: finite
    bool ends = true;              // finite: the number ends with the last term
};

void push_regular(RegularTerms& terms, const Integer& a);
void push_regular(RegularTerms& terms, std::uint64_t a);
RegularTerms finite_regular(std::span<const Integer> terms, bool ends);

// The regular terms of sqrt(n): its root, then its period walked with progress told (none
// for a square).  And of a number of Q(sqrt d): a rational's, which end, or an irrational's
// pre-period and period.
RegularTerms sqrt_regular_terms(const Integer& n, const Progress& progress = {});
RegularTerms regular_terms_of(const QuadraticIrrational& x);

// Where the machine stands: the kind's tail is y = +-(c + 1 / t_next) with
// c = a_{next-1} + (raised ? 1 : 0).  For a periodic list, next stays below
// periodic_from + 1 + period, so that equal states are equal tails.
struct KindCursor {
    Kind kind = Kind::nearest;
    std::size_t next = 1;
    bool negative = false; // nearest: y = -(c + 1 / t_next)
    bool raised = false;
    int phase = 0; // backward: 0 the term c + 1, 1 the run of twos of a_next, 2 past it
    bool done = false;
    bool operator==(const KindCursor&) const = default;
};

enum class KindStep { item, end, undecided };

// The next item of the kind's expansion, term repeated count >= 1 times (a run of twos in a
// backward expansion, else count 1); end when the number has no more terms; undecided when
// the regular terms known do not settle the next item.  term and count may be null, to step
// the state alone.
KindStep next_kind_item(KindCursor& cursor, const RegularTerms& regular, Integer* term,
                        Integer* count);

// Reads the kind's terms off regular terms as they come, a certified start of an expansion
// too long to hold whole: each regular term pushed passes on the kind's terms it decides.
struct KindReader {
    RegularTerms regular; // a word a term, not ending
    KindCursor cursor;
    std::uint64_t read = 0; // the kind's terms passed so far
};

KindReader kind_reader(Kind kind);
void read_regular(KindReader& reader, const Integer& a, std::uint64_t limit,
                  const std::function<void(const Integer& a)>& on);

// The regular terms to ask for first, for count terms of the kind: a nearest term takes up to
// two regular ones (about 1.44 on average), a backward one often less than one.
std::uint64_t regular_terms_for(Kind kind, std::uint64_t count);

// The regular terms of a number as certified_kind_terms asks for them: the first n passed to
// term in order, or fewer when no more are certain; returns how many.
using RegularSource = std::function<std::uint64_t(
    std::uint64_t n, const std::function<void(const Integer& a)>& term)>;

// Calls on for the first count terms of the kind that the number's certified regular terms
// decide, as they come: regular_terms_for(kind, count) asked first, then twice as many while
// they decide fewer than count, each term of the kind passed once.  Returns how many.
std::uint64_t for_each_certified_kind_term(Kind kind, std::uint64_t count,
                                           const RegularSource& regular,
                                           const std::function<void(const Integer& a)>& on);

// The regular terms of each distinct real root of c_0 + c_1 x + ... (as real_root_terms finds
// them), as many as count terms of the kind need: a rational root whole (its list ends), an
// irrational one as a certified start, asked again with twice as many while one decides fewer.
std::vector<RegularTerms> kind_root_terms(Kind kind, std::span<const Fraction> coefficients,
                                          std::uint64_t count, const StepReport& report = {});

// How many terms of the kind the regular terms decide, at most limit, a run of twos counted
// whole: so that a list of them is known to fit before it is made.
std::uint64_t kind_term_count(Kind kind, const RegularTerms& regular, std::uint64_t limit);

// Calls on for each term of the kind that the regular terms decide, at most limit of them, the
// runs of twos one term at a time.  Returns how many were passed.
std::uint64_t for_each_kind_term(Kind kind, const RegularTerms& regular, std::uint64_t limit,
                                 const std::function<void(const Integer& a)>& on);

// The minimal pre-period and period of the kind's expansion of a periodic list, in terms.
struct KindShape {
    Integer preperiod;
    Integer period;
};

KindShape kind_shape(Kind kind, const RegularTerms& periodic);

// Calls on(a, periodic) for the pre-period, then one period, neither held; returns the shape.
KindShape
for_each_kind_periodic_term(Kind kind, const RegularTerms& periodic,
                            const std::function<void(const Integer& a, bool periodic)>& on);

// The convergents h_i / k_i of terms of the kind: h_i = a_i h_{i-1} + e h_{i-2} with e = -1 for
// backward and 1 otherwise, from h_{-1} = 1, k_{-1} = 0, h_{-2} = 0, k_{-2} = e, so k_0 = 1.
struct KindConvergent {
    Integer h = 1, k = 0;           // h_i, k_i
    Integer h_before = 0, k_before; // h_{i-1}, k_{i-1}
};

KindConvergent first_convergent(Kind kind);
void push_convergent(Kind kind, KindConvergent& c, const Integer& a);

// Calls on(h_i, k_i) for each convergent of the terms, with k_i >= 0 (as -h_i / -k_i when
// signed terms make k_i negative); or of the terms that each(term) passes in order.
using OnConvergent = std::function<void(const Integer& h, const Integer& k)>;
using EachTerm = std::function<void(const std::function<void(const Integer& a)>& term)>;
void for_each_kind_convergent(Kind kind, std::span<const Integer> terms, const OnConvergent& on);
void for_each_kind_convergent(Kind kind, const EachTerm& each, const OnConvergent& on);

// Where terms written as an expansion of the kind break its rule: a term after the first below
// 1 (regular) or 2 (backward, or nearest in size), a nearest 2 followed by a negative term or a
// -2 by a positive one (which the nearest rule never writes), a backward period of twos alone
// (whose value 1 no backward expansion reaches).  index counts the pre-period, then the
// period.
struct KindFault {
    std::size_t index;
    std::string message;
};

std::optional<KindFault> kind_fault(Kind kind, std::span<const Integer> preperiod,
                                    std::span<const Integer> period);

} // namespace contfrac
