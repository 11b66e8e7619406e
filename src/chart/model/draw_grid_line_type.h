#pragma once

namespace aerolux {

// Which grid lines the painter draws: horizontal lines run parallel to the x axis (one per y-axis
// row above it), vertical lines parallel to the y axis (one through the middle of each column).
enum class DrawGridLineType { all, onlyXAxis, onlyYAxis };

}  // namespace aerolux
