#include "engine/pell/regulator.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/pell/pell.hpp"

namespace {

using contfrac::Integer;
using contfrac::PellSize;

struct SizeRow {
    const char* n;
    std::uint64_t period;
    std::uint64_t x_digits;
    std::uint64_t y_digits;
    const char* regulator;
};

// gp: quadregulator(4*N) at \p 45 rounded to 18 significant digits, #Str of the real and
// imaginary parts of quadunit(4*N) (squared when its norm is -1); the periods from SymPy,
// 25679652 from the recurrence of the complete quotients run in gp.
// Both parities of the period; powers of ten, whose lengths no ball decides: x = 10 and y = 1
// (99), x = 10^50 and y = 1 (10^100 - 1), y = 1 (3); halves with a term past 64 bits
// ((2^65)^2 + 2, (2^64 + 3)^2 + 2); and a period of 25679652 terms.
constexpr SizeRow size_rows[] = {
    {"2", 1, 1, 1, "0.881373587019543025"},
    {"3", 2, 1, 1, "1.31695789692481671"},
    {"5", 1, 1, 1, "1.44363547517881034"},
    {"7", 4, 1, 1, "2.76865938331357383"},
    {"13", 5, 3, 3, "3.58428965186132791"},
    {"61", 11, 10, 9, "10.9926553826593126"},
    {"94", 16, 7, 6, "15.2710021030311829"},
    {"99", 2, 2, 1, "2.99322284612638090"},
    {"109", 15, 15, 14, "16.6936052602814231"},
    {"151", 20, 10, 9, "21.9634633555149407"},
    {"421", 37, 34, 33, "39.0170774193168182"},
    {"991", 60, 30, 29, "68.8018425044467789"},
    {"9949", 217, 212, 210, "243.697592912291214"},
    {"1000001", 1, 7, 4, "7.60090270954198861"},
    {"123456789", 8164, 4197, 4193, "9662.46648598497700"},
    {"100000000000000000001", 1, 21, 11, "23.7189981105004021"},
    {"1361129467683753853853498429727072845826", 2, 40, 20, "90.8022806533528355"},
    {"1361129467683753853853498429727072845825", 1, 40, 20, "45.7477139169563904"},
    {"340282366920938463574055071874025521163", 2, 39, 20, "89.4159862922329449"},
    {"9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
     "999999999999",
     2, 51, 1, "115.822401830262230"},
    {"46257585588439", 25679652, 13228491, 13228485, "30459726.6874839799"},
};

void expect_row(const PellSize& got, const SizeRow& row) {
    EXPECT_EQ(got.period, row.period);
    EXPECT_EQ(got.x_digits, row.x_digits);
    EXPECT_EQ(got.y_digits, row.y_digits);
    EXPECT_EQ(got.regulator, row.regulator);
}

TEST(PellSize, AgreesWithGp) {
    for (const SizeRow& row : size_rows) {
        SCOPED_TRACE(row.n);
        expect_row(contfrac::pell_size(Integer(row.n)), row);
    }
}

// Balls far too narrow to decide anything at first: the precision rises until they do.
TEST(PellSize, StartsTooCoarseAndRaisesThePrecision) {
    contfrac::RegulatorWork work;
    work.precision = 4;
    for (const SizeRow& row : size_rows) {
        if (row.period > 100000) continue;
        SCOPED_TRACE(row.n);
        expect_row(contfrac::pell_size(Integer(row.n), work), row);
    }
}

TEST(PellSize, SquaresHaveNoUnit) {
    for (const char* n : {"0", "1", "4", "1000000", "340282366920938463463374607431768211456"}) {
        SCOPED_TRACE(n);
        const PellSize size = contfrac::pell_size(Integer(n));
        Integer root;
        mpz_sqrt(root.get_mpz_t(), Integer(n).get_mpz_t());
        EXPECT_EQ(size.root, root);
        EXPECT_EQ(size.period, 0U);
        EXPECT_EQ(size.regulator, "");
    }
}

// The lengths of the printed solutions, for every radicand up to 3000.
TEST(PellSize, DigitCountsAreTheLengthsOfTheSolutions) {
    for (unsigned long n = 2; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        const PellSize size = contfrac::pell_size(Integer(n));
        const contfrac::PellAnswer exact = contfrac::solve_pell(Integer(n));
        EXPECT_EQ(size.period, exact.period);
        if (exact.period == 0) continue;
        EXPECT_EQ(size.x_digits, exact.plus.x.get_str().size());
        EXPECT_EQ(size.y_digits, exact.plus.y.get_str().size());
    }
}

} // namespace
