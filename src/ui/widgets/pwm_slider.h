#pragma once

#include <QSlider>

namespace aerolux {

// Material discrete slider: a track with a tick per step, a round thumb, and while the thumb is
// dragged a value label above it. Pressing anywhere on the track moves the thumb there.
// Keyboard: the arrows move one step, Page Up/Down ten, Home/End to the ends.
class PwmSlider : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kHeight = 76;

  explicit PwmSlider(QWidget* parent = nullptr);

  // Centre of the thumb for the current position, in widget coordinates.
  QPointF thumbCentre() const;
  bool showsValueLabel() const { return isSliderDown(); }

  QSize sizeHint() const override { return {400, kHeight}; }
  QSize minimumSizeHint() const override { return {120, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double trackLeft() const;
  double trackRight() const;
  double trackY() const;
  int valueAt(double x) const;

  bool keyboardFocus_ = false;
};

}  // namespace aerolux
