#pragma once

// The text of each program of the suite, written to a stream from the program's constants.

#include <cstdint>
#include <cstdio>

namespace contfrac {

// Periodic continued fraction of sqrt(n) and its period, for n = first ... last.
void print_sqrt_periods(std::FILE* out, std::int32_t first, std::int32_t last);

// Smallest positive solution of x^2 - n y^2 = 1, for n = first ... last.
void print_pell_table(std::FILE* out, std::int32_t first, std::int32_t last);

// Period of sqrt(radicand) and the first three solutions of x^2 - radicand y^2 = 1.
void print_pell_three(std::FILE* out, std::int32_t radicand);

// Square triangular numbers, n (n + 1) / 2 = c^2, from the solutions of
// x^2 - radicand y^2 = 1 (x = 2n + 1, y = c) read off the convergents of sqrt(radicand).
void print_square_triangular_pell(std::FILE* out, std::int32_t radicand, std::int32_t solutions);

// The same pairs (n, c) by the step (x, y) -> (3x + 8y, x + 3y) from (3, 1).
void print_square_triangular(std::FILE* out, std::int32_t lines);

// Continued fraction of a / b by Euclid's algorithm, with each convergent.
void print_rational_cf(std::FILE* out, std::int32_t a, std::int32_t b);

// First terms of the continued fraction of x0, computed in floating point, and their
// convergents.
void print_pi_cf(std::FILE* out, double x0, std::int32_t terms);

} // namespace contfrac
