/*
 * Declares a page that render draws from a HomeState and that reports user input through signals,
 * with accessors to its controls.
 */
#pragma once

#include <QWidget>
#include <array>

class QLineEdit;
class QPushButton;

namespace aerolux {

struct HomeState;
class GearCardButton;
class PwmSlider;

// The Basic page: the four gear cards, the gear PWM controls and the PWM slider.
class BasicPage : public QWidget {
  Q_OBJECT

 public:
  explicit BasicPage(QWidget* parent = nullptr);

  void render(const HomeState& state);

  // at() throws std::out_of_range for an index outside 0 to 3; a negative one becomes a huge
  // size_t.
  GearCardButton* gearCard(int index) const { return cards_.at(size_t(index)); }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* setButton() const { return set_; }
  QLineEdit* pwmField() const { return pwmField_; }
  PwmSlider* slider() const { return slider_; }

 signals:
  void gearTapped(int index);
  void setPressed();
  void resetGearsPressed();
  void pwmChanged(int value);

 private:
  std::array<GearCardButton*, 4> cards_{};
  QPushButton* reset_;
  QPushButton* set_;
  QLineEdit* pwmField_;
  PwmSlider* slider_;
};

}  // namespace aerolux
