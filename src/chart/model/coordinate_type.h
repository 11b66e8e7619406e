#pragma once

namespace aerolux {

// The curve types of this system. There is a single curve, so the chart always holds one curve
// and that curve is the draggable one.
enum class CoordinateType { defaultType };

}  // namespace aerolux
