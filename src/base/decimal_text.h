#pragma once

#include <QString>

namespace aerolux {

// The shortest decimal text that reads back as the same double, with at least one digit after
// the point: 40 gives "40.0", 125/3 gives "41.666666666666664". Outside 1e-6..1e21 the exponent
// form, without padding ("1e+21", "1.5e-7").
QString shortestDecimal(double value);

}  // namespace aerolux
