#pragma once

#include <QVariantAnimation>

#include "painted_button.h"

namespace aerolux {

// Material 3 switch. isChecked() is what the page state says; a click or key press only asks
// for the other position through toggleRequested().
class MaterialSwitch : public PaintedButton {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 150;

  explicit MaterialSwitch(const QString& name, QWidget* parent = nullptr);
  ~MaterialSwitch() override;

  QSize sizeHint() const override { return {60, 40}; }

 signals:
  void toggleRequested(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  QVariantAnimation animation_;
  double position_ = 0.0;  // 0 off, 1 on; between while the thumb moves
  bool painted_ = false;   // nothing to animate from before the first paint
};

}  // namespace aerolux
