#pragma once

#include <QObject>
#include <chrono>
#include <memory>

namespace aerolux {

// What the telemetry feed's pace depends on.
struct PaceDemand {
  bool windowShown = true;
  bool recording = false;
  // Someone needs every frame while the window is hidden (a watching client, a profile's check).
  bool fullPaceHeld = false;
};

// A window hidden in the tray needs no more than the tray's tooltip (once a second) shows: every
// frame beyond that only costs the computer's power. A recording keeps every frame, as does anyone
// holding the full pace.
constexpr std::chrono::milliseconds kHiddenFramePause{1000};
std::chrono::milliseconds framePauseFor(const PaceDemand& demand);

// The page's pace: tells `changed` whenever the pause its demand gives changes.
class FeedPace : public QObject {
  Q_OBJECT

 public:
  explicit FeedPace(QObject* parent = nullptr);
  ~FeedPace() override;

  void setWindowShown(bool shown);
  void setRecording(bool recording);
  // While the returned object lives (any copy of it), the feed keeps the full pace. It may
  // outlive the pace.
  std::shared_ptr<void> holdFullPace();

  const PaceDemand& demand() const { return demand_; }
  std::chrono::milliseconds framePause() const { return framePauseFor(demand_); }

 signals:
  void changed(std::chrono::milliseconds framePause);

 private:
  void update(const PaceDemand& next);
  void released();

  PaceDemand demand_;
  int holds_ = 0;
};

}  // namespace aerolux
