#pragma once

#include <QString>

namespace aerolux {

// The shortest decimal text that reads back as the same double, with at least one digit after
// the point: 40 gives "40.0", 125/3 gives "41.666666666666664". Very large or small values keep
// the exponent form ("1e+21").
QString shortestDecimal(double value);

}  // namespace aerolux
