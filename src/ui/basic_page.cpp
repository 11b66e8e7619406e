/*
 * Builds the page with the gear cards, the PWM field, its buttons and the slider, and draws them
 * from HomeState. The constructor creates the widgets and forwards user actions as signals;
 * nothing in it changes the state. render() goes the other way and copies the state into the
 * widgets, with signals blocked on the cards and the slider so that drawing is not mistaken for
 * input.
 */
#include "basic_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "decoration_icon.h"
#include "gear_card_button.h"
#include "home_state.h"
#include "keyboard_conventions.h"
#include "material_icons.h"
#include "pwm_slider.h"
#include "text_button.h"
#include "theme.h"

namespace aerolux {

namespace {
constexpr int kPwmMin = 20;
constexpr int kPwmMax = 100;
}  // namespace

BasicPage::BasicPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("basicPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(20);

  auto* cardRow = new QHBoxLayout;
  cardRow->setSpacing(12);
  cardRow->addStretch(1);
  // Cards count from 0 in the signal and in HomeState::selectedGear, but from 1 in what the user
  // reads: clicking "Gear 1" emits gearTapped(0).
  for (int i = 0; i < int(cards_.size()); ++i) {
    auto* card = new GearCardButton(i + 1, this);
    card->setObjectName(QStringLiteral("gearCard%1").arg(i));
    card->setToolTip(
        QStringLiteral("Select Gear %1, and Send It to the Fan while Enable Ctrl Is On.")
            .arg(i + 1));
    // Qt emits clicked for a user's click but not for setChecked(), so checking a card in render()
    // cannot send gearTapped.
    connect(card, &QAbstractButton::clicked, this, [this, i] { emit gearTapped(i); });
    cards_[size_t(i)] = card;
    cardRow->addWidget(card);
    cardRow->addStretch(1);
  }
  layout->addLayout(cardRow);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Gear PWM Control"), this);
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(theme::textFont(16, QFont::Medium));
  controls->addWidget(heading);
  reset_ = makeTextButton(QStringLiteral("Reset to Default"), this);
  reset_->setObjectName(QStringLiteral("resetGears"));
  reset_->setToolTip(QStringLiteral("Restore the Default PWM of Every Gear."));
  connect(reset_, &QPushButton::clicked, this, &BasicPage::resetGearsPressed);
  controls->addWidget(reset_);
  controls->addStretch(1);

  pwmField_ = new QLineEdit(this);
  pwmField_->setObjectName(QStringLiteral("pwmField"));
  pwmField_->setAccessibleName(QStringLiteral("Gear PWM"));
  // The field only displays the state's PWM and takes no typing; the value is chosen with the
  // slider.
  pwmField_->setReadOnly(true);
  pwmField_->setEnabled(false);
  pwmField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont fieldFont = theme::textFont(16, QFont::Bold);
  pwmField_->setFont(fieldFont);
  pwmField_->setFixedWidth(112);
  // The PWM icon at the field's end is decoration, not a button (QLineEdit::addAction would make
  // it an unnamed one for screen readers).
  auto* pwmIconRow = new QHBoxLayout(pwmField_);
  pwmIconRow->setContentsMargins(0, 0, 10, 0);
  pwmIconRow->addStretch(1);
  pwmIconRow->addWidget(new DecorationIcon(icons::glyph(icons::kSpeed), 20,
                                           theme::color(theme::kOnSurfaceVariant), pwmField_));
  // Keeps the right-aligned number clear of the icon laid over the field's end.
  pwmField_->setTextMargins(0, 0, 26, 0);
  controls->addWidget(pwmField_);

  set_ = makeTextButton(QStringLiteral("Set"), this);
  set_->setObjectName(QStringLiteral("setPwm"));
  set_->setToolTip(QStringLiteral("Set the PWM of the Selected Gear to the Value of the Slider."));
  QFont setFont = set_->font();
  setFont.setBold(true);
  set_->setFont(setFont);
  connect(set_, &QPushButton::clicked, this, &BasicPage::setPressed);
  controls->addWidget(set_);
  layout->addLayout(controls);

  slider_ = new PwmSlider(this);
  slider_->setObjectName(QStringLiteral("pwmSlider"));
  slider_->setAccessibleName(QStringLiteral("PWM"));
  // The range is set before valueChanged is connected, so a value that setRange() moves into the
  // range emits no pwmChanged while the page is being built.
  slider_->setRange(kPwmMin, kPwmMax);
  slider_->setSingleStep(1);
  slider_->setPageStep(10);
  connect(slider_, &QSlider::valueChanged, this, &BasicPage::pwmChanged);
  layout->addWidget(slider_);
  layout->addStretch(1);
}

void BasicPage::render(const HomeState& state) {
  for (int i = 0; i < int(cards_.size()); ++i) {
    GearCardButton* card = cards_[size_t(i)];
    const QSignalBlocker blocker(card);
    card->setGlyphs(state.gearCards[size_t(i)].icon, state.gearCards[size_t(i)].iconGear);
    // A selectedGear of -1 matches no index, so every card is asked to be unchecked.
    card->setChecked(i == state.selectedGear);
  }
  setEnabledKeepingFocus(reset_, !state.busy);
  // Set applies to the selected gear, so it needs a selection as well as an idle page; Reset
  // concerns all gears and needs only the latter.
  setEnabledKeepingFocus(set_, !state.busy && state.selectedGear != -1);

  const QString pwm = QString::number(state.gearPwm);
  if (pwmField_->text() != pwm) pwmField_->setText(pwm);
  // While the user holds the handle the slider is left alone, so a render in mid-drag cannot pull
  // it away. The field above still follows the state, and a render after the release brings the
  // slider in line if the two differ.
  if (slider_->value() != state.gearPwm && !slider_->isSliderDown()) {
    // Without the blocker, setValue() would emit valueChanged and so pwmChanged, reporting the
    // state's own value as a user's choice.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(state.gearPwm);
  }
}

}  // namespace aerolux
