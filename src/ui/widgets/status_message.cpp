/*
 * Shows an icon and a wrapped text in a coloured frame, and hides the frame when there is nothing
 * to say. setMessage() updates the text, colours, icon and accessible name together; an empty
 * message goes to clearMessage() instead.
 */
#include "status_message.h"

#include <QHBoxLayout>
#include <QLabel>

#include "decoration_icon.h"
#include "material_icons.h"
#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {
namespace {

// Material 3 error container and its text; the baseline palette of theme.h has no such pair.
constexpr QRgb kErrorContainer = 0xFFF9DEDC;
constexpr QRgb kOnErrorContainer = 0xFF410E0B;

}  // namespace

StatusMessage::StatusMessage(QWidget* parent) : QFrame(parent) {
  a11y::registerLabel(staticMetaObject, QAccessible::StaticText);
  setObjectName(QStringLiteral("statusMessage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  icon_ = new DecorationIcon(icons::glyph(icons::kInfo), 20, theme::color(theme::kOnSurfaceVariant),
                             this);
  row->addWidget(icon_, 0, Qt::AlignTop);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);  // error texts come from devices and libraries
  text_->setWordWrap(true);
  text_->setFont(theme::textFont(14));
  // Lets the layout make the label narrower than its longest word, so a long text does not force
  // the window wider.
  text_->setMinimumWidth(1);
  row->addWidget(text_, 1);
  hide();
}

void StatusMessage::setMessage(const QString& message, Kind kind) {
  if (message.isEmpty()) {
    clearMessage();
    return;
  }
  // isVisibleTo() asks whether this frame itself is hidden, not whether its page is on screen, so
  // repeated calls on a page in the background also skip the restyling.
  if (message == message_ && kind == kind_ && isVisibleTo(parentWidget())) return;
  message_ = message;
  kind_ = kind;
  const bool error = kind == Kind::Error;
  setAccessibleName(error ? QStringLiteral("Error") : QStringLiteral("Status"));
  setAccessibleDescription(message);
  text_->setText(message);
  icon_->setGlyph(icons::glyph(error ? icons::kErrorOutline : icons::kInfo));
  const QColor ink = theme::color(error ? kOnErrorContainer : theme::kOnSurfaceVariant);
  icon_->setColor(error ? theme::color(theme::kError) : ink);
  // QLabel is a QFrame too; the object name in the selector keeps the background and rounded
  // corners off the label inside.
  setStyleSheet(
      QStringLiteral("QFrame#statusMessage { background: %1; border-radius: 8px; }"
                     "QLabel { color: %2; background: transparent; }")
          .arg(theme::color(error ? kErrorContainer : theme::kSurfaceVariant).name(), ink.name()));
  show();
}

void StatusMessage::clearMessage() {
  message_.clear();
  setAccessibleDescription(QString());
  hide();
}

}  // namespace aerolux
