/*
 * Shows one message at a time over the bottom of its parent, then fades and hides itself.
 * showMessage() resets the state and starts hideTimer_; its timeout starts fade_, which lowers
 * opacity_ for paintEvent() and hides the widget when finished. Nothing here follows the parent's
 * size, so a resize while a message is shown needs a call to reposition().
 */
#include "snackbar.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "material_icons.h"
#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kMaxWidth = 560;
constexpr int kMargin = 16;
constexpr int kPadding = 16;
constexpr int kIconPx = 20;
constexpr int kRadius = 4;
constexpr int kMaxLines = 3;
}  // namespace

Snackbar::Snackbar(QWidget* parent) : QWidget(parent) {
  a11y::registerLabel(staticMetaObject, QAccessible::AlertMessage);
  setAccessibleName(QStringLiteral("Error"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFont(theme::textFont(14));
  hide();

  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(kShowMs);
  connect(&hideTimer_, &QTimer::timeout, this, [this] { fade_.start(); });

  fade_.setDuration(kFadeMs);
  fade_.setStartValue(1.0);
  fade_.setEndValue(0.0);
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  connect(&fade_, &QVariantAnimation::finished, this, &QWidget::hide);
}

Snackbar::~Snackbar() {
  // The connections are cut before the members go, so no signal of fade_ can reach a partly
  // destroyed widget.
  QObject::disconnect(&fade_, nullptr, this, nullptr);
  fade_.stop();
}

void Snackbar::showMessage(const QString& message) {
  message_ = message;
  setAccessibleDescription(message);
  // A fade still running from the previous message would go on lowering the opacity and then hide
  // the new one. Starting hideTimer_ below restarts its full interval in the same way.
  fade_.stop();
  opacity_ = 1.0;
  // The height depends on the message, so the place is worked out after message_ is set and before
  // the widget shows.
  reposition();
  show();
  raise();
  update();
  hideTimer_.start();
  // Sent after the description is set, so that a screen reader answering the alert finds the new
  // text.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

QRectF Snackbar::textRect() const {
  const double left = kPadding + kIconPx + 12;
  return QRectF(left, kPadding - 2, width() - left - kPadding, height() - 2 * (kPadding - 2));
}

// A host 800 px wide gives a width of 560 and a text width of 560 - 32 - 20 - 12 = 496, the same
// as textRect() yields; the two must stay in step, or the measured lines differ from the drawn
// ones. Without a parent nothing is moved.
void Snackbar::reposition() {
  const QWidget* host = parentWidget();
  if (!host) return;
  const int width = std::max(120, std::min(kMaxWidth, host->width() - 2 * kMargin));
  const QFontMetrics metrics(font());
  const int textWidth = width - 2 * kPadding - kIconPx - 12;
  const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 10000),
                                            Qt::TextWordWrap | Qt::TextWrapAnywhere, message_);
  // An empty message still counts as one line, and a long one stops at kMaxLines; paintEvent()
  // shortens the rest.
  const int lines = std::clamp(bounds.height() / std::max(1, metrics.lineSpacing()), 1, kMaxLines);
  const int height = std::max(48, lines * metrics.lineSpacing() + 2 * (kPadding - 2));
  setGeometry((host->width() - width) / 2, host->height() - height - kMargin, width, height);
}

void Snackbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 30));
  // The shadow starts 2 px lower than the body and ends 2 px below it, so just a thin lower edge
  // shows.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), kRadius, kRadius);
  painter.setBrush(theme::color(theme::kInverseSurface));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), kRadius, kRadius);

  painter.setPen(theme::color(theme::kInversePrimary));
  painter.setFont(theme::iconFont(kIconPx));
  painter.drawText(QRectF(kPadding, (height() - kIconPx) / 2.0 - 1, kIconPx, kIconPx),
                   Qt::AlignCenter, icons::glyph(icons::kErrorOutline));

  // Messages can carry device texts: drawn as plain text, cut after a few lines.
  painter.setPen(theme::color(theme::kInverseOnSurface));
  painter.setFont(font());
  const QRectF area = textRect();
  const QFontMetrics metrics(font());
  QString shown = message_;
  const int maxLines = std::max(1, int(area.height()) / std::max(1, metrics.lineSpacing()));
  const QRect needed = metrics.boundingRect(QRect(0, 0, int(area.width()), 10000),
                                            Qt::TextWordWrap | Qt::TextWrapAnywhere, shown);
  if (needed.height() > maxLines * metrics.lineSpacing()) {
    // elidedText() measures a single line, so the budget is the width of all lines together less
    // 40 px: for three lines of 496 px, 1448.
    shown = metrics.elidedText(shown, Qt::ElideRight, int(area.width()) * maxLines - 40);
  }
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                   shown);
}

}  // namespace aerolux
