// The product of a stream of terms, paired so that every big multiplication has operands of
// about equal size.

#include "engine/pell/term_product.hpp"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "engine/integers/ntt_product.hpp"

namespace contfrac {
namespace {

// A run moves to the counter from this many limbs on: below, multiplying word leaves into it
// one by one costs less than the calls and allocations of balanced merges.
constexpr std::size_t run_limbs = 24;

void add_to_counter(TermProduct& product, TermMatrix leaf) {
    std::size_t i = 0;
    TermMatrix merged;
    for (; i < product.filled.size() && product.filled[i]; ++i) {
        multiply(merged, product.levels[i], leaf, product.threads);
        std::swap(merged, leaf);
        product.filled[i] = false;
    }
    if (i == product.filled.size()) {
        product.levels.emplace_back();
        product.filled.push_back(false);
    }
    std::swap(product.levels[i], leaf);
    product.filled[i] = true;
}

bool is_identity(const WordMatrix& m) {
    return m.p == 1 && m.p_before == 0 && m.q == 0 && m.q_before == 1;
}

// The row (u, v) times [[a, b], [c, d]]: (a u + c v, b u + d v).
void times_words(Integer& u, Integer& v, const WordMatrix& m, Integer& t) {
    mpz_mul_ui(t.get_mpz_t(), u.get_mpz_t(), m.p_before);
    mpz_addmul_ui(t.get_mpz_t(), v.get_mpz_t(), m.q_before);
    mpz_mul_ui(u.get_mpz_t(), u.get_mpz_t(), m.p);
    mpz_addmul_ui(u.get_mpz_t(), v.get_mpz_t(), m.q);
    std::swap(v, t);
}

void end_run_if_long(TermProduct& product) {
    if (mpz_size(product.run.p.get_mpz_t()) < run_limbs) return;
    add_to_counter(product, std::move(product.run));
    product.run = TermMatrix{};
}

} // namespace

void flush_leaf(TermProduct& product) {
    if (is_identity(product.leaf)) return;
    TermMatrix& r = product.run;
    times_words(r.p, r.p_before, product.leaf, product.scratch);
    times_words(r.q, r.q_before, product.leaf, product.scratch);
    product.leaf = WordMatrix{};
    end_run_if_long(product);
}

void push_term(TermProduct& product, const Integer& a) {
    flush_leaf(product);
    // (u, v) [[a, 1], [1, 0]] = (a u + v, u) on each row.
    TermMatrix& r = product.run;
    for (auto [u, v] : {std::pair{&r.p, &r.p_before}, std::pair{&r.q, &r.q_before}}) {
        mpz_mul(product.scratch.get_mpz_t(), u->get_mpz_t(), a.get_mpz_t());
        *v += product.scratch;
        std::swap(*u, *v);
    }
    end_run_if_long(product);
}

TermMatrix take_product(TermProduct& product, bool right_column_only) {
    flush_leaf(product);
    if (std::find(product.filled.begin(), product.filled.end(), true) == product.filled.end())
        return std::exchange(product.run, TermMatrix{});
    add_to_counter(product, std::exchange(product.run, TermMatrix{}));
    // The lower levels hold the later terms.
    TermMatrix result, merged;
    bool any = false;
    for (std::size_t i = 0; i < product.filled.size(); ++i) {
        if (!product.filled[i]) continue;
        product.filled[i] = false;
        if (!any) {
            std::swap(result, product.levels[i]);
            any = true;
            continue;
        }
        const TermMatrix& left = product.levels[i];
        if (right_column_only && std::find(product.filled.begin() + static_cast<std::ptrdiff_t>(i),
                                           product.filled.end(), true) == product.filled.end()) {
            // The last and largest product: its right column alone.
            dot(merged.p_before, left.p, result.p_before, left.p_before, result.q_before);
            dot(merged.q_before, left.q, result.p_before, left.q_before, result.q_before);
            merged.p = 0;
            merged.q = 0;
        } else {
            multiply(merged, left, result, product.threads);
        }
        std::swap(merged, result);
    }
    return result;
}

void multiply(TermMatrix& x, const TermMatrix& left, const TermMatrix& right, unsigned threads) {
    const auto entry = [&](int which) {
        switch (which) {
        case 0:
            dot(x.p, left.p, right.p, left.p_before, right.q);
            break;
        case 1:
            dot(x.p_before, left.p, right.p_before, left.p_before, right.q_before);
            break;
        case 2:
            dot(x.q, left.q, right.p, left.q_before, right.q);
            break;
        default:
            dot(x.q_before, left.q, right.p_before, left.q_before, right.q_before);
            break;
        }
    };
    const std::size_t limbs = std::min(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t()));
    if ((threads < 2 || limbs < threaded_limbs) && ntt_takes_matrix(limbs)) {
        // In transform space: 12 transforms where Winograd's seven products take 21.
        ntt_matrix_mul({&x.p, &x.p_before, &x.q, &x.q_before},
                       {&left.p, &left.p_before, &left.q, &left.q_before},
                       {&right.p, &right.p_before, &right.q, &right.q_before});
        return;
    }
    if ((threads < 2 || limbs < threaded_limbs) && limbs >= winograd_limbs) {
        multiply_winograd(x, left, right, multiply_in_turn);
        return;
    }
    if (threads < 2 || limbs < threaded_limbs) {
        for (int which = 0; which < 4; ++which)
            entry(which);
        return;
    }
    // Four independent entries; with fewer than four threads some take two.
    const unsigned helpers = std::min(threads, 4U) - 1;
    std::vector<std::thread> running;
    running.reserve(helpers);
    for (unsigned t = 1; t <= helpers; ++t)
        running.emplace_back([&entry, t, helpers] {
            for (auto which = static_cast<int>(t); which < 4;
                 which += static_cast<int>(helpers) + 1)
                entry(which);
        });
    for (int which = 0; which < 4; which += static_cast<int>(helpers) + 1)
        entry(which);
    for (std::thread& t : running)
        t.join();
}

} // namespace contfrac
