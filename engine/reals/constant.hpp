#pragma once

// The constants whose expansions stream without an expression: pi, e and the golden ratio.

namespace contfrac {

enum class Constant { pi, e, phi };

} // namespace contfrac
