#pragma once

// The Material Icons glyphs that the main page's state names: the gear cards' pictures and badges
// and the page tabs. The rest of the font's glyphs are the widgets' (material_icons.h).

#include "icon_glyph.h"

namespace aerolux::icons {

inline constexpr char16_t kAir = 0xefd8;          // gear 1
inline constexpr char16_t kWaves = 0xe176;        // gear 2
inline constexpr char16_t kTornado = 0xe199;      // gear 3
inline constexpr char16_t kCyclone = 0xebd5;      // gear 4
inline constexpr char16_t kLooksOne = 0xe400;
inline constexpr char16_t kLooksTwo = 0xe401;
inline constexpr char16_t kLooks3 = 0xe3fb;
inline constexpr char16_t kLooks4 = 0xe3fd;
inline constexpr char16_t kTune = 0xe429;         // Basic page
inline constexpr char16_t kShowChart = 0xe6e1;    // Curve page

}  // namespace aerolux::icons
