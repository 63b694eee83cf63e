#pragma once

// The ball of a constant, private to the engine: what expansions and best approximations of
// pi, e and phi both enclose.

#include <flint/flint.h>

#include "engine/integers/flint_values.hpp"
#include "engine/reals/constant.hpp"
#include "engine/reals/e_series.hpp"
#include "engine/reals/pi_series.hpp"

namespace contfrac {

// x = the constant, computed at prec bits.
inline void constant_ball(RealBall& x, Constant constant, slong prec) {
    switch (constant) {
    case Constant::pi:
        pi_ball(x.value, prec, static_cast<unsigned>(flint_get_num_threads()));
        break;
    case Constant::e:
        e_ball(x.value, prec, static_cast<unsigned>(flint_get_num_threads()));
        break;
    case Constant::phi:
        arb_sqrt_ui(x.value, 5, prec);
        arb_add_ui(x.value, x.value, 1, prec);
        arb_mul_2exp_si(x.value, x.value, -1);
        break;
    }
}

} // namespace contfrac
