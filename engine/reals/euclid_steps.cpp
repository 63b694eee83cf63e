#include "engine/reals/euclid_steps.hpp"

#include <utility>

namespace contfrac {

void for_each_euclid_step(const Integer& num, const Integer& den, bool truncate,
                          const std::function<void(const EuclidStep& step)>& on) {
    EuclidStep s;
    s.dividend = sgn(den) < 0 ? Integer(-num) : num;
    s.divisor = abs(den);
    // p_k = a_k p_{k-1} + p_{k-2}, from p_{-1} = 1, p_{-2} = 0; q likewise from 0, 1.
    Integer p_before = 1, q_before = 0, p_twice_before = 0, q_twice_before = 1;
    for (std::uint64_t k = 0;; ++k) {
        s.k = k;
        if (truncate)
            mpz_tdiv_qr(s.a.get_mpz_t(), s.remainder.get_mpz_t(), s.dividend.get_mpz_t(),
                        s.divisor.get_mpz_t());
        else
            mpz_fdiv_qr(s.a.get_mpz_t(), s.remainder.get_mpz_t(), s.dividend.get_mpz_t(),
                        s.divisor.get_mpz_t());
        s.p = s.a * p_before + p_twice_before;
        s.q = s.a * q_before + q_twice_before;
        p_twice_before = std::move(p_before);
        q_twice_before = std::move(q_before);
        p_before = s.p;
        q_before = s.q;
        // Truncated terms of a negative fraction make every q_k negative: shown as -p / -q.
        if (sgn(s.q) < 0) {
            s.p = -s.p;
            s.q = -s.q;
        }
        on(s);
        if (sgn(s.remainder) == 0) return;
        s.dividend = std::move(s.divisor);
        s.divisor = std::move(s.remainder);
    }
}

} // namespace contfrac
