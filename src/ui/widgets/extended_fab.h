#pragma once

#include "painted_button.h"

namespace aerolux {

// Material extended floating action button: icon and label on a tonal container, with a soft
// shadow. The widget is larger than the button by the shadow's margin; only the body is clickable.
class ExtendedFab : public PaintedButton {
  Q_OBJECT

 public:
  static constexpr int kShadowMargin = 6;
  static constexpr int kHeight = 56;

  ExtendedFab(const QString& glyph, const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Where the visible button lies, in the widget's coordinates.
  QRect bodyRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QString glyph_;
};

}  // namespace aerolux
