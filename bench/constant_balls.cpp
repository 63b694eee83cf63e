// constant_balls WHICH BITS JOBS: one ball of a constant at BITS bits on JOBS threads, by Arb
// (pi-arb, e-arb, log2-arb, on JOBS threads of FLINT) or by the engine's series on its products
// (pi, e, log2), timed as a whole process; prints the ball's first digits, so that the two
// are seen to agree.

#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <arb.h>
#include <flint/flint.h>

#include "engine/integers/flint_values.hpp"
#include "engine/reals/e_series.hpp"
#include "engine/reals/log_two.hpp"
#include "engine/reals/pi_series.hpp"

namespace {

bool parse(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value > 0;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long bits = 0, jobs = 0;
    if (argc != 4 || !parse(argv[2], bits) || !parse(argv[3], jobs)) {
        std::fputs("usage: constant_balls pi|pi-arb|e|e-arb|log2|log2-arb BITS JOBS\n", stderr);
        return 2;
    }
    const std::string_view which = argv[1];
    const auto prec = static_cast<slong>(bits);
    const auto threads = static_cast<unsigned>(jobs);
    flint_set_num_threads(static_cast<int>(jobs));
    contfrac::RealBall x;
    if (which == "pi")
        contfrac::pi_ball(x.value, prec, threads);
    else if (which == "pi-arb")
        arb_const_pi(x.value, prec);
    else if (which == "e")
        contfrac::e_ball(x.value, prec, threads);
    else if (which == "e-arb")
        arb_const_e(x.value, prec);
    else if (which == "log2")
        contfrac::log_two_ball(x.value, prec, threads);
    else if (which == "log2-arb")
        arb_const_log2(x.value, prec);
    else {
        std::fputs("constant_balls: unknown constant\n", stderr);
        return 2;
    }
    arb_printn(x.value, 30, 0);
    std::puts("");
    flint_cleanup();
    return 0;
}
