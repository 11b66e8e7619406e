#include "device_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "access_help.h"
#include "decoration_icon.h"
#include "material_icons.h"
#include "status_message.h"
#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {
namespace {

const QString kSearching = QStringLiteral("Searching for devices\u2026");
// What a window system's frame takes, before the dialog is shown and its own frame is known.
constexpr int kTitleBarAllowance = 40;
constexpr int kFrameAllowance = 4;

// One device of the list: kind icon, product string over the serial line, and the action.
QFrame* makeChip(const DeviceEntry& entry, QWidget* parent, std::function<void()> onAction) {
  auto* chip = new DeviceChip(parent);
  chip->setObjectName(QStringLiteral("deviceChip"));
  const bool fan = entry.isFan();
  const QString product = entry.device.productString();
  const QString subtitle = deviceChipSubtitle(entry);
  chip->setAccessibleName(product);
  chip->setAccessibleDescription(subtitle);
  chip->setStyleSheet(
      QStringLiteral(
          "QFrame#deviceChip { border: 1px solid %1; border-radius: 8px; background: %2; }")
          .arg(
              theme::color(theme::kOutlineVariant).name(),
              theme::color(fan ? theme::kSecondaryContainer : theme::kSurfaceContainerLow).name()));

  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(12);

  auto* icon = new QLabel(icons::glyph(fan ? icons::kWindPower : icons::kElectricMeter), chip);
  icon->setFont(theme::iconFont(24));
  icon->setStyleSheet(
      QStringLiteral("color: %1; border: none; background: transparent;")
          .arg(theme::color(fan ? theme::kPrimary : theme::kOnSurfaceVariant).name()));
  icon->setAccessibleName(fan ? QStringLiteral("Fan") : QStringLiteral("Meter"));
  row->addWidget(icon);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* title = new QLabel(product, chip);
  auto* second = new QLabel(subtitle, chip);
  for (QLabel* label : {title, second}) {
    // Device strings come from the device: never let Qt read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    label->setMinimumWidth(1);
  }
  title->setFont(theme::textFont(14, QFont::Medium));
  second->setFont(theme::textFont(12));
  second->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;")
                            .arg(theme::color(theme::kOnSurfaceVariant).name()));
  lines->addWidget(title);
  lines->addWidget(second);
  row->addLayout(lines, 1);

  auto* action = new QToolButton(chip);
  action->setText(icons::glyph(fan ? icons::kCheckCircle : icons::kInfo));
  action->setFont(theme::iconFont(24));
  action->setAutoRaise(true);
  action->setCursor(fan ? Qt::PointingHandCursor : Qt::ArrowCursor);
  action->setAccessibleName((fan ? QStringLiteral("Select ") : QStringLiteral("Meter ")) + product);
  // The focus shows as a ring, as on the painted controls; the transparent border keeps the
  // icon in place when it appears.
  action->setStyleSheet(
      QStringLiteral(
          "QToolButton { color: %1; border: 2px solid transparent; border-radius: 18px; }"
          "QToolButton[keyboardFocus=\"true\"]:focus { background: rgba(103, 80, 164, 31); "
          "border-color: #6750A4; }")
          .arg(theme::color(fan ? theme::kPrimary : theme::kOutline).name()));
  QObject::connect(action, &QToolButton::clicked, chip, std::move(onAction));
  row->addWidget(action);
  return chip;
}

// A device that cannot be opened: the same chip, without an action, with the reason in place of
// the serial line. It cannot be chosen, so it offers no button and takes no focus.
QFrame* makeUnopenedChip(const UnopenedDevice& unopened, QWidget* parent) {
  auto* chip = new DeviceChip(parent);
  chip->setObjectName(QStringLiteral("deviceChip"));
  const QString product = unopened.device.productString();
  // hidapi's libusb backend names no device that it may not open.
  const DeviceInfo& info = unopened.device.info();
  const QString title = product.isEmpty() ? QStringLiteral("USB device %1:%2")
                                                .arg(info.vendor_id, 4, 16, QLatin1Char('0'))
                                                .arg(info.product_id, 4, 16, QLatin1Char('0'))
                                          : product;
  chip->setAccessibleName(title);
  chip->setAccessibleDescription(unopened.failure.reason);
  chip->setStyleSheet(
      QStringLiteral("QFrame#deviceChip { border: 1px dashed %1; border-radius: 8px; background: "
                     "%2; }")
          .arg(theme::color(theme::kOutline).name(),
               theme::color(theme::kSurfaceContainerLow).name()));

  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(12);
  const bool fan = isFanProduct(product);
  const bool meter = !fan && isMeterProduct(product);
  auto* icon = new QLabel(icons::glyph(fan     ? icons::kWindPower
                                       : meter ? icons::kElectricMeter
                                               : icons::kUsb),
                          chip);
  icon->setFont(theme::iconFont(24));
  icon->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                          .arg(theme::color(theme::kOutline).name()));
  icon->setAccessibleName(fan     ? QStringLiteral("Fan")
                          : meter ? QStringLiteral("Meter")
                                  : QStringLiteral("Device"));
  row->addWidget(icon);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* titleLabel = new QLabel(title, chip);
  auto* second = new QLabel(unopened.failure.reason, chip);
  for (QLabel* label : {titleLabel, second}) {
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
  }
  titleLabel->setFont(theme::textFont(14, QFont::Medium));
  titleLabel->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;")
                                .arg(theme::color(theme::kOnSurfaceVariant).name()));
  second->setFont(theme::textFont(12));
  second->setWordWrap(true);
  second->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;")
                            .arg(theme::color(theme::kError).name()));
  lines->addWidget(titleLabel);
  lines->addWidget(second);
  row->addLayout(lines, 1);

  auto* lock =
      new DecorationIcon(icons::glyph(icons::kLock), 24, theme::color(theme::kOutline), chip);
  lock->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
  lock->setContentsMargins(6, 0, 6, 0);
  row->addWidget(lock);
  return chip;
}

}  // namespace

DeviceChip::DeviceChip(QWidget* parent) : QFrame(parent) {
  a11y::registerLabel(staticMetaObject, QAccessible::Pane);
}

QString deviceChipSubtitle(const DeviceEntry& entry) {
  QString text = QStringLiteral("SN: ") + entry.sn;
  if (entry.fw) text += QStringLiteral("  FW: ") + *entry.fw;
  return text;
}

MyDialog::MyDialog(QWidget* parent) : QDialog(parent), discovery_(new Discovery(this)) {
  setWindowTitle(QStringLiteral("Select Device"));
  setModal(true);
  // A dialog surface a shade darker than the window behind it, as Material dialogs have.
  QPalette surface = palette();
  surface.setColor(QPalette::Window, theme::color(theme::kSurfaceContainer));
  setPalette(surface);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  // The explanation below the list comes and goes: the dialog follows its content.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setSpacing(16);

  auto* heading = new QLabel(QStringLiteral("Select Device"), this);
  heading->setFont(theme::textFont(24));
  layout->addWidget(heading);

  auto* area = area_ = new QScrollArea(this);
  area->setFixedSize(kAreaSize);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAccessibleName(QStringLiteral("Devices"));
  // Not a tab stop of its own, where it would show no focus: Tab goes through the chips' actions
  // and the area scrolls the focused one into view.
  area->setFocusPolicy(Qt::NoFocus);
  area->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(area);
  content->setAutoFillBackground(false);
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(8);
  notice_ = new StatusMessage(content);
  notice_->setMessage(kSearching, StatusMessage::Kind::Status);
  list_->addWidget(notice_);

  // One explanation for every device this user may not open, as text that can be selected and
  // copied (it holds commands to run). It follows the rows in the list and scrolls with them, so
  // that the dialog keeps its size and fits a small screen.
  help_ = new QLabel(accessHelpText(), content);
  help_->setObjectName(QStringLiteral("accessHelp"));
  help_->setTextFormat(Qt::PlainText);
  help_->setWordWrap(true);
  help_->setFont(theme::textFont(13));
  help_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  help_->setFocusPolicy(Qt::StrongFocus);
  help_->setCursor(Qt::IBeamCursor);
  help_->setAccessibleName(QStringLiteral("Device access"));
  help_->hide();
  list_->addWidget(help_);
  list_->addStretch(1);
  area->setWidget(content);
  layout->addWidget(area);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = cancel_ = new QPushButton(QStringLiteral("Cancle"), this);
  cancel->setProperty("variant", QStringLiteral("text"));
  cancel->setAutoDefault(false);
  cancel->setCursor(Qt::PointingHandCursor);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(discovery_, &Discovery::changed, this, &MyDialog::rebuild);
  connect(discovery_, &Discovery::settled, this, &MyDialog::updateNotices);
  // The release of a click reaches the widget under it, not the dialog.
  qApp->installEventFilter(this);
}

MyDialog::~MyDialog() {
  qApp->removeEventFilter(this);
  delete outside_;
}

DialogOutsideArea::DialogOutsideArea(QWidget* window) : QAbstractButton(window) {
  a11y::registerButton(staticMetaObject, QAccessible::Button);
  setObjectName(QStringLiteral("outsideDialog"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Close Select Device"));
  setGeometry(window->rect());
  window->installEventFilter(this);
}

void DialogOutsideArea::paintEvent(QPaintEvent*) {}

void DialogOutsideArea::mousePressEvent(QMouseEvent* event) {
  // At the press, not the release: the rest of the click lands on the window.
  event->accept();
  click();
}

void DialogOutsideArea::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (event->key() == Qt::Key_Escape) click();
}

bool DialogOutsideArea::focusNextPrevChild(bool) { return true; }

bool DialogOutsideArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return false;
}

void MyDialog::open() {
  if (QWidget* owner = parentWidget(); owner && !outside_) {
    focusBefore_ = owner->window()->focusWidget();
    auto* outside = new DialogOutsideArea(owner->window());
    connect(outside, &QAbstractButton::clicked, this, &QDialog::reject);
    outside_ = outside;
    outside_->raise();
    outside_->show();
    outside_->setFocus(Qt::OtherFocusReason);
  }
  setWindowModality(Qt::NonModal);
  fitToScreen();
  show();
  // Centred over a window larger than the screen, the dialog would reach past the screen's edge.
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    to.setX(std::clamp(to.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - frame.width())));
    to.setY(std::clamp(to.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) move(pos() + (to - frame.topLeft()));
  }
}

void MyDialog::fitToScreen() {
  QWidget* over = parentWidget() ? parentWidget()->window() : this;
  const QScreen* screen = over->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // The window system's frame is known once the dialog has been shown; before that, allow for a
  // title bar.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible() || frame.isEmpty()) frame = QSize(2 * kFrameAllowance, kTitleBarAllowance);
  layout()->activate();
  area_->setFixedSize(deviceListAreaSize(available.size(), frame, sizeHint() - area_->size()));
}

QSize deviceListAreaSize(QSize available, QSize frame, QSize rest) {
  const QSize room = available - frame - rest;
  return QSize(
      std::clamp(room.width(), MyDialog::kMinAreaSize.width(), MyDialog::kAreaSize.width()),
      std::clamp(room.height(), MyDialog::kMinAreaSize.height(), MyDialog::kAreaSize.height()));
}

bool MyDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      lastClick_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    }
  } else if (event->type() == QEvent::MouseButtonPress && watched == outside_) {
    // The rest of that click, and a second one, land on the window once the dialog is gone.
    lastClick_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  }
  return false;
}

namespace {

// What the list shows, to tell a scan that changed it from one that did not.
QStringList listSignature(const Discovery& discovery) {
  QStringList rows;
  for (const DeviceEntry& e : discovery.entries()) {
    rows << QStringLiteral("e|%1|%2|%3")
                .arg(QString::fromLatin1(e.device.path().toHex()), e.sn,
                     e.fw.value_or(QStringLiteral("-")));
  }
  for (const UnopenedDevice& u : discovery.unopened()) {
    rows << QStringLiteral("u|%1|%2").arg(QString::fromLatin1(u.device.path().toHex()),
                                          u.failure.reason);
  }
  return rows;
}

}  // namespace

void MyDialog::rebuild() {
  updateNotices();
  // Every scan reports; a list that did not change is left alone, so that the keyboard focus
  // and a screen reader's place in it stay where they are.
  const QStringList signature = listSignature(*discovery_);
  if (signature == shown_) return;
  shown_ = signature;
  const auto& entries = discovery_->entries();

  QWidget* content = list_->parentWidget();
  QString focusedAction;
  if (QWidget* focus = QApplication::focusWidget(); focus && content->isAncestorOf(focus)) {
    focusedAction = focus->accessibleName();
  }
  // The list is short (a few devices); rebuilding it on a change is simpler than patching it.
  // The notice stays first, the explanation and the stretch last.
  while (list_->count() > 3) {
    QLayoutItem* item = list_->takeAt(1);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QToolButton* refocus = nullptr;
  int at = 1;
  for (const DeviceEntry& entry : entries) {
    QFrame* chip = makeChip(entry, content, [this, entry] {
      if (entry.isFan()) choose(entry);
    });
    list_->insertWidget(at++, chip);
    auto* action = chip->findChild<QToolButton*>();
    if (!focusedAction.isEmpty() && (!refocus || action->accessibleName() == focusedAction)) {
      refocus = action;
    }
  }
  for (const UnopenedDevice& unopened : discovery_->unopened()) {
    list_->insertWidget(at++, makeUnopenedChip(unopened, content));
  }
  if (!focusedAction.isEmpty()) {
    if (refocus) {
      refocus->setFocus(Qt::OtherFocusReason);
    } else {
      cancel_->setFocus(Qt::OtherFocusReason);
    }
  }
}

void MyDialog::updateNotices() {
  const Discovery& d = *discovery_;
  // The first scan comes a period after the opening and its devices answer later still; until it
  // has shown what it found, the list says that it is looking.
  if (searching_ && d.completedScans() > 0 &&
      (d.isSettled() || d.scanError() || !d.entries().isEmpty() || !d.unopened().isEmpty())) {
    searching_ = false;
  }
  if (searching_) {
    notice_->setMessage(kSearching, StatusMessage::Kind::Status);
  } else if (d.scanError()) {
    notice_->setMessage(*d.scanError(), StatusMessage::Kind::Error);
  } else if (d.foundNothing() && d.entries().isEmpty() && d.unopened().isEmpty()) {
    const QStringList held = heldThroughLibusb(d.unidentified());
    notice_->setMessage(
        held.isEmpty() ? QStringLiteral("No device found.") : heldThroughLibusbMessage(held),
        StatusMessage::Kind::Status);
  } else {
    notice_->clearMessage();
  }
  const auto& unopened = d.unopened();
  help_->setVisible(std::any_of(unopened.begin(), unopened.end(), [](const UnopenedDevice& u) {
    return u.failure.needsAccessHelp();
  }));
}

void MyDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && outside_) {
    outside_->hide();
    outside_->deleteLater();
    // Back to where the focus was, the way it came there.
    if (focusBefore_) focusBefore_->setFocus(Qt::ActiveWindowFocusReason);
  }
  // Not every platform gives the activation back to the window under a closed dialog; without
  // it no widget would have the keyboard focus.
  if (event->spontaneous()) return;
  if (QWidget* owner = parentWidget(); owner && owner->window()->isVisible()) {
    owner->window()->activateWindow();
  }
}

void MyDialog::choose(const DeviceEntry& entry) {
  result_ = entry;
  accept();
}

}  // namespace aerolux
