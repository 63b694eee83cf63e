#pragma once

// Which n of a stretch are eligible, squarefree with no prime factor = 3 (mod 4), by a sieve
// over the stretch, and the floor of sqrt(n) on words.  Private to the survey's kernel.

#include <cstdint>
#include <vector>

namespace contfrac {

// eligible[i] != 0 exactly when first + i is eligible, for 1 <= first <= last < 2^62.  The
// work is about last - first plus sqrt(last) steps.
void sieve_eligible(std::uint64_t first, std::uint64_t last, std::vector<char>& eligible);

// floor(sqrt(n)) for n < 2^62.
std::uint64_t word_isqrt(std::uint64_t n);

} // namespace contfrac
