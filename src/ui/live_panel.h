#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QToolButton;

namespace aerolux {

struct HomeState;
class Card;
class DeviceCard;
class LiveChart;
class MaterialSwitch;
class StatusMessage;
class ValueChip;

// The right-hand column: the newest telemetry values beside the product picture, the live chart
// with the "Current Data" switch, and the chosen device. While there is one, the page's status
// (why there is no live data) stands above the chart.
class LivePanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kChartCardHeight = 400;

  enum Chip { GearChip, PwmChip, VbusChip, VbatChip, IbatChip, ChipCount };

  explicit LivePanel(QWidget* parent = nullptr);

  void render(const HomeState& state);

  ValueChip* chip(Chip which) const { return chips_[size_t(which)]; }
  MaterialSwitch* notifySwitch() const { return switch_; }
  QToolButton* recordButton() const { return record_; }
  QLabel* recordStatus() const { return recordStatus_; }
  LiveChart* chart() const { return chart_; }
  DeviceCard* deviceCard() const { return deviceCard_; }
  // Why there is no live data, or what the page waits for; hidden otherwise.
  StatusMessage* status() const { return status_; }

 signals:
  void notifyToggled(bool on);
  void recordToggled(bool on);

 private:
  Card* makeValuesCard();
  Card* makeChartCard();

  std::array<ValueChip*, ChipCount> chips_{};
  void renderRecording(const HomeState& state);

  MaterialSwitch* switch_ = nullptr;
  QToolButton* record_ = nullptr;
  QLabel* recordStatus_ = nullptr;
  QString shownRecording_;
  qint64 shownRows_ = -1;
  bool shownPaused_ = false;
  LiveChart* chart_ = nullptr;
  DeviceCard* deviceCard_ = nullptr;
  StatusMessage* status_ = nullptr;
};

}  // namespace aerolux
