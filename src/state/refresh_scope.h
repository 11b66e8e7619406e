#pragma once

namespace aerolux {

// What changed since the last refresh, so that a refresh redraws no more than it must: a telemetry
// sample changes only what the live data card shows. Wider scopes compare greater.
enum class RefreshScope { LiveData, Everything };

}  // namespace aerolux
