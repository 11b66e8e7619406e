#pragma once

#include <QString>

namespace aerolux {

// The shortest decimal text that reads back as the same double, with at least one digit after
// the point: 40 gives "40.0", 125/3 gives "41.666666666666664". Outside 1e-6..1e21 the exponent
// form, without padding ("1e+21", "1.5e-7").
QString shortestDecimal(double value);

// `value` printed with `decimals` digits after the point and read back: the double nearest to its
// decimal rounding, which removes binary noise such as 0.1 * 3's. Not-finite values stay.
double roundThroughText(double value, int decimals);

}  // namespace aerolux
