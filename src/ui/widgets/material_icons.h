#pragma once

// Glyphs of the Material Icons font used across the console, by name. One place, so that a
// picture that means one thing means it everywhere; those that the page's state names (gear cards,
// page tabs) live with the state, in page_glyphs.h.

#include "icon_glyph.h"

namespace aerolux::icons {

inline constexpr char16_t kDevices = 0xe1b1;      // "Select Device"
inline constexpr char16_t kSpeed = 0xe9e4;        // PWM
inline constexpr char16_t kSettingsInputComponent = 0xe8c0;  // gear chip
inline constexpr char16_t kPower = 0xe63c;        // Vbus
inline constexpr char16_t kBatteryFull = 0xe1a4;  // Vbat
inline constexpr char16_t kBolt = 0xea0b;         // Ibat
inline constexpr char16_t kWindPower = 0xec0c;    // fan
inline constexpr char16_t kElectricMeter = 0xec1b;  // meter
inline constexpr char16_t kCheckCircle = 0xe86c;  // choose a fan
inline constexpr char16_t kInfo = 0xe88e;         // meter, not selectable
inline constexpr char16_t kFolderOpen = 0xe2c8;
inline constexpr char16_t kFileUpload = 0xe2c6;
inline constexpr char16_t kSave = 0xe161;
inline constexpr char16_t kFiberManualRecord = 0xe061;  // start a recording
inline constexpr char16_t kStop = 0xe047;               // end the recording
inline constexpr char16_t kErrorOutline = 0xe001;
inline constexpr char16_t kClose = 0xe5cd;
inline constexpr char16_t kLock = 0xe897;         // a device this user may not open
inline constexpr char16_t kBookmarks = 0xe98b;    // profiles
inline constexpr char16_t kPlayArrow = 0xe037;    // resume the rules
inline constexpr char16_t kUsb = 0xe1e0;          // a device of neither known kind

}  // namespace aerolux::icons
