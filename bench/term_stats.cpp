// term_stats [FILE]: the statistics of a line of continued-fraction terms, as `contfrac real X
// --only-terms` writes it, read as it streams (from FILE, else standard input), a term of any
// length.  a_0 is left out: for almost every x the terms a_1, a_2, ... have Khinchin's geometric
// mean K_0 = prod_k (1 + 1/(k(k+2)))^log2(k) = 2.6854520010... and the frequency of k tends to
// Gauss-Kuzmin's log2(1 + 1/(k(k+2))).  Written: the count, the geometric mean beside K_0, the
// frequencies of 1, 2 and 3 beside theirs, and the largest term's digits.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double khinchin = 2.68545200106530644531;

// A sum of many terms of like size, each rounding error carried into the next (Kahan).
struct CompensatedSum {
    double sum = 0;
    double carry = 0;
};

void add(CompensatedSum& s, double x) {
    const double y = x - s.carry;
    const double t = s.sum + y;
    s.carry = (t - s.sum) - y;
    s.sum = t;
}

struct TermStats {
    unsigned long long terms = 0; // a_0 included
    unsigned long long ones = 0, twos = 0, threes = 0;
    CompensatedSum log_sum;  // of ln a_k, k >= 1
    std::size_t longest = 0; // digits of the largest term
    std::string largest;     // its leading digits
    bool malformed = false;
};

// ln of the decimal digits d: the first 17 read as a double, the rest a power of ten.
double log_of_digits(const std::string& d) {
    const std::size_t lead = std::min<std::size_t>(d.size(), 17);
    const double head = std::strtod(d.substr(0, lead).c_str(), nullptr);
    return std::log(head) + static_cast<double>(d.size() - lead) * std::log(10.0);
}

void count_term(TermStats& s, const std::string& digits) {
    const bool first = s.terms++ == 0;
    if (first) return; // a_0, the integer part
    if (digits.size() == 1 && digits[0] == '0') {
        s.malformed = true; // no term past a_0 is 0
        return;
    }
    if (digits.size() == 1) {
        if (digits[0] == '1') ++s.ones;
        if (digits[0] == '2') ++s.twos;
        if (digits[0] == '3') ++s.threes;
    }
    add(s.log_sum, log_of_digits(digits));
    if (digits.size() > s.longest ||
        (digits.size() == s.longest && digits.substr(0, 40) > s.largest)) {
        s.longest = digits.size();
        s.largest = digits.substr(0, 40);
    }
}

// Reads the terms: decimal digits parted by blanks; a leading '-' on a_0 alone.
TermStats read_terms(std::FILE* in) {
    TermStats s;
    std::vector<char> block(1 << 20);
    std::string term;
    bool negative = false;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in);
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c >= '0' && c <= '9') {
                term += c;
            } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (negative && term.empty()) s.malformed = true;
                if (!term.empty()) count_term(s, term);
                term.clear();
                negative = false;
            } else if (c == '-' && term.empty() && s.terms == 0 && !negative) {
                negative = true;
            } else {
                s.malformed = true;
            }
        }
    }
    if (!term.empty()) count_term(s, term);
    return s;
}

double gauss_kuzmin(double k) {
    return std::log2(1 + 1 / (k * (k + 2)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fputs("usage: term_stats [FILE]\n", stderr);
        return 2;
    }
    std::FILE* in = argc == 2 ? std::fopen(argv[1], "rb") : stdin;
    if (in == nullptr) {
        std::fprintf(stderr, "term_stats: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const TermStats s = read_terms(in);
    const bool read_failed = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (read_failed || s.malformed || s.terms < 2) {
        std::fputs("term_stats: not a line of terms a_0 a_1 ... with a_k >= 1\n", stderr);
        return 1;
    }
    const double n = static_cast<double>(s.terms - 1);
    const double mean = std::exp(s.log_sum.sum / n);
    std::printf("terms a_1..a_n       %llu\n", s.terms - 1);
    std::printf("geometric mean       %.9f   Khinchin %.9f   ratio %.9f\n", mean, khinchin,
                mean / khinchin);
    const unsigned long long counts[] = {s.ones, s.twos, s.threes};
    for (int k = 1; k <= 3; ++k) {
        const double f = static_cast<double>(counts[k - 1]) / n;
        const double g = gauss_kuzmin(k);
        // The count is binomial: its standard deviation is sqrt(n g (1 - g)).
        const double sigma = std::sqrt(n * g * (1 - g));
        std::printf("frequency of %d       %.9f   Gauss-Kuzmin %.9f   %+.2f sigma\n", k, f, g,
                    (static_cast<double>(counts[k - 1]) - n * g) / sigma);
    }
    std::printf("largest term         %zu digits, %s%s\n", s.longest, s.largest.c_str(),
                s.longest > s.largest.size() ? "..." : "");
    return 0;
}
