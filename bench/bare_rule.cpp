// The plain way to Apery's continued fraction 6/zeta(3) = cf(5, -n^6, 34n^3+51n^2+27n+5): the
// forward recurrence p_n = b_n p_(n-1) + a_n p_(n-2) in GMP integers, term by term, to the
// index whose error is below 10^-D (3.06 digits a term), then D digits of p_n/q_n.  The
// yardstick of bench/rule_peers.py.
//
// Usage: bare_rule DIGITS   prints the digits of 6/zeta(3) truncated, as contfrac real
// --digits does.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmpxx.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_rule DIGITS\n");
        return 2;
    }
    char* end = nullptr;
    const long digits = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || digits < 1) {
        std::fprintf(stderr, "usage: bare_rule DIGITS\n");
        return 2;
    }
    // (sqrt 2 - 1)^(8n) < 10^-(digits + 10): n > (digits + 10) / 3.0623.
    const long terms = static_cast<long>(static_cast<double>(digits + 10) / 3.0623) + 2;
    mpz_class p = 5, q = 1, p_before = 1, q_before = 0, t, u;
    for (long n = 1; n <= terms; ++n) {
        const mpz_class k = n;
        const mpz_class b = ((34 * k + 51) * k + 27) * k + 5;
        const mpz_class a = -(k * k * k) * (k * k * k);
        t = b * p + a * p_before;
        u = b * q + a * q_before;
        p_before.swap(p);
        q_before.swap(q);
        p.swap(t);
        q.swap(u);
    }
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(digits - 1));
    const mpz_class v = p * scale / q;
    std::string text = v.get_str();
    std::printf("%s.%s\n", text.substr(0, 1).c_str(), text.substr(1).c_str());
    return 0;
}
