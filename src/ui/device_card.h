#pragma once

#include "card.h"

namespace aerolux {

// The chosen device: "MAVEK." and the product string above "SN: " and the serial, both bold,
// each on one line in the left six tenths of the card and cut with an ellipsis when too long.
// The texts are drawn as plain text, never interpreted.
class DeviceCard : public Card {
  Q_OBJECT

 public:
  static constexpr int kHeight = 90;

  explicit DeviceCard(QWidget* parent = nullptr);

  void setDevice(const QString& productString, const QString& serial);

  const QString& title() const { return title_; }
  const QString& serialLine() const { return serialLine_; }
  // The lines as they fit the current width.
  const QString& shownTitle() const { return shownTitle_; }
  const QString& shownSerialLine() const { return shownSerialLine_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF textArea() const;
  void elide();

  QString title_;
  QString serialLine_;
  QString shownTitle_;
  QString shownSerialLine_;
};

}  // namespace aerolux
