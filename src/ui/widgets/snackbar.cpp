/*
 * Shows one message at a time over the bottom of its parent, then waits, fades and hides.
 * showMessage() stores the text, places the widget, shows it and starts hideTimer_; the timeout
 * starts fade_, whose values become opacity_ for painting and whose end hides the widget. A click
 * goes to dismiss(), which skips the fade. Sizing and painting both wrap the text with
 * wrappedLines() in the widget's own font, so heightFor() and textRect() must agree on the text's
 * width.
 */
#include "snackbar.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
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
constexpr int kMinWidth = 280;
}  // namespace

Snackbar::Snackbar(QWidget* parent) : QWidget(parent) {
  a11y::registerLabel(staticMetaObject, QAccessible::AlertMessage);
  setAccessibleName(QStringLiteral("Error"));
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
  // Members are destroyed before the QWidget base, so the animation's handlers are cut off first;
  // none can then call update() or hide() on a half-destroyed widget.
  QObject::disconnect(&fade_, nullptr, this, nullptr);
  fade_.stop();
}

void Snackbar::showMessage(const QString& message, Kind kind) {
  message_ = message;
  kind_ = kind;
  setAccessibleName(kind == Kind::Error ? QStringLiteral("Error") : QStringLiteral("Status"));
  setAccessibleDescription(message);
  // A fade still running for the previous message would go on lowering opacity_, so it stops
  // before the opacity is reset.
  fade_.stop();
  opacity_ = 1.0;
  // Needs message_ already set, since heightFor() wraps it to find the height.
  reposition();
  show();
  raise();
  update();
  // Starting a running timer begins its interval anew, so a replacing message gets the full time.
  hideTimer_.start();
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

QStringList Snackbar::wrappedLines(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, so its range is read only afterwards.
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

QRectF Snackbar::textRect() const {
  const double left = kPadding + kIconPx + 12;
  return QRectF(left, kPadding - 2, width() - left - kPadding, height() - 2 * (kPadding - 2));
}

int Snackbar::heightFor(int width) const {
  const QFontMetrics metrics(font());
  // The same width as in textRect(): a 560 px widget leaves 560 - 32 - 20 - 12 = 496 px in both.
  const int textWidth = width - 2 * kPadding - kIconPx - 12;
  const int lines = std::clamp(int(wrappedLines(message_, font(), textWidth).size()), 1, kMaxLines);
  return std::max(48, lines * metrics.lineSpacing() + 2 * (kPadding - 2));
}

void Snackbar::setKeepClear(QWidget* widget) {
  keepClear_ = widget;
  if (isVisible()) reposition();
}

void Snackbar::reposition() {
  const QWidget* host = parentWidget();
  if (!host) return;
  int width = std::max(120, std::min(kMaxWidth, host->width() - 2 * kMargin));
  QRect place((host->width() - width) / 2, 0, width, heightFor(width));
  // QRect::bottom() is the last row inside (y + height - 1), hence the extra 1 for a full 16 px
  // margin.
  place.moveBottom(host->height() - kMargin - 1);
  // mapTo() works only towards an ancestor, so a widget outside the host is ignored.
  if (keepClear_ && keepClear_->isVisible() && host->isAncestorOf(keepClear_)) {
    const QRect clear(keepClear_->mapTo(host, QPoint(0, 0)), keepClear_->size());
    if (place.intersects(clear)) {
      // One margin on each side of the message. With clear.left() at 412 the room is 380 and the
      // message spans 16 to 395; at 300 the room is 268, below kMinWidth, and it moves above
      // instead.
      const int room = clear.left() - 2 * kMargin;
      if (room >= kMinWidth) {
        width = std::min(kMaxWidth, room);
        place = QRect(kMargin + (room - width) / 2, 0, width, heightFor(width));
        place.moveBottom(host->height() - kMargin - 1);
      } else {
        place.moveBottom(clear.top() - kMargin - 1);
      }
    }
  }
  setGeometry(place);
}

void Snackbar::dismiss() {
  hideTimer_.stop();
  fade_.stop();
  hide();
}

void Snackbar::mousePressEvent(QMouseEvent* event) {
  event->accept();
  dismiss();
}

void Snackbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 30));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), kRadius, kRadius);
  painter.setBrush(theme::color(theme::kInverseSurface));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), kRadius, kRadius);

  painter.setPen(theme::color(theme::kInversePrimary));
  painter.setFont(theme::iconFont(kIconPx));
  // The surface is 2 px shorter than the widget, so its middle, and the icon's, lies 1 px higher.
  painter.drawText(QRectF(kPadding, (height() - kIconPx) / 2.0 - 1, kIconPx, kIconPx),
                   Qt::AlignCenter,
                   icons::glyph(kind_ == Kind::Error ? icons::kErrorOutline : icons::kInfo));

  // Messages can carry device texts: drawn as plain text, cut after a few lines.
  painter.setPen(theme::color(theme::kInverseOnSurface));
  painter.setFont(font());
  const QRectF area = textRect();
  const QFontMetrics metrics(font());
  const int maxLines = std::max(1, int(area.height()) / std::max(1, metrics.lineSpacing()));
  QStringList lines = wrappedLines(message_, font(), area.width());
  if (lines.size() > maxLines) {
    // Wrapped lines keep their trailing spaces, so joining them restores the text. Of five lines
    // with room for three, the first two stay and the other three become one elided line.
    const QString rest = QStringList(lines.mid(maxLines - 1)).join(QString());
    lines = lines.mid(0, maxLines - 1);
    lines << metrics.elidedText(rest, Qt::ElideRight, int(area.width()));
  }
  const double top = area.top() + (area.height() - lines.size() * metrics.lineSpacing()) / 2;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // A line keeps the space it was broken at; drawn at the left it does not show.
    painter.drawText(
        QRectF(area.left(), top + i * metrics.lineSpacing(), area.width(), metrics.lineSpacing()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
  }
}

}  // namespace aerolux
