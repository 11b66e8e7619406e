#pragma once

#include "painted_button.h"

namespace aerolux {

// A gear as a card: its large picture at the top left, its number badge at the bottom right.
// Checked (the selected gear) is drawn as a filled card, unchecked as an outlined one; that is
// the only mark of the selection.
class GearCardButton : public PaintedButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 152;
  static constexpr int kHeight = 128;
  static constexpr int kMinWidth = 120;

  explicit GearCardButton(int number, QWidget* parent = nullptr);

  void setGlyphs(const QString& picture, const QString& badge);
  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return {kMinWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString picture_;
  QString badge_;
};

}  // namespace aerolux
