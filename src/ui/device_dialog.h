#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <optional>

#include "discovery.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace aerolux {

// One device of the list; to screen readers a panel named by the product string and described by
// the second line, holding the chip's action.
class DeviceChip : public QFrame {
  Q_OBJECT

 public:
  explicit DeviceChip(QWidget* parent = nullptr);
};

class StatusMessage;

// Covers the window under the open dialog: a modal dialog of the platform would swallow a press
// outside it unseen, this one sees it and closes the dialog. It also takes the window's keyboard
// focus, so that no key reaches a control under it; Escape closes the dialog too. To screen
// readers a button, "Close Select Device", that presses.
class DialogOutsideArea : public QAbstractButton {
  Q_OBJECT

 public:
  explicit DialogOutsideArea(QWidget* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The modal "Select Device" dialog. While it is open its discovery scans and identifies devices;
// the list shows fans and meters, and only a fan can be chosen. Devices that cannot be opened are
// listed after them as rows without an action, with the reason; when any of them lacks
// permission, one explanation of the fix follows them in the list. Until the first scan has shown
// what it found, the list says that it is searching; a scan that found nothing, or could not
// look, says so. Closing the dialog in any way ends
// the discovery and every identification it still runs.
class MyDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MyDialog(QWidget* parent = nullptr);
  ~MyDialog() override;

  // The chosen fan once the dialog was accepted; nothing when it was cancelled or dismissed.
  const std::optional<DeviceEntry>& result() const { return result_; }

  // Where the last mouse click in the dialog ended (global coordinates), if there was one: the
  // click that closed it may be the first of a double-click.
  const std::optional<QPoint>& lastClickPosition() const { return lastClick_; }

  // The discovery behind the list (for tests and the fault-injection suite).
  const Discovery& discovery() const { return *discovery_; }

  // Shows the dialog over its window without blocking the loop. The window takes no input
  // meanwhile; a press on it closes the dialog with no result, as "Cancle" does.
  void open() override;
  // What covers the window while the dialog is open (none when it is not).
  QWidget* outsideArea() const { return outside_; }

  // The list's area: this size, smaller only where the screen cannot hold the dialog.
  static constexpr QSize kAreaSize{400, 300};
  static constexpr QSize kMinAreaSize{240, 120};

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void updateNotices();
  // Makes the list's area smaller where the dialog would not fit the available screen.
  void fitToScreen();
  void choose(const DeviceEntry& entry);

  Discovery* discovery_;
  QScrollArea* area_;
  QVBoxLayout* list_;
  QPushButton* cancel_;
  StatusMessage* notice_;
  QLabel* help_;
  bool searching_ = true;
  QStringList shown_;
  std::optional<DeviceEntry> result_;
  std::optional<QPoint> lastClick_;
  QPointer<QWidget> outside_;
  QPointer<QWidget> focusBefore_;
};

// The size of the dialog's list on a screen with `available` room, for a window frame of `frame`
// and the rest of the dialog (heading, button row, margins) of `rest`: MyDialog::kAreaSize, smaller
// down to kMinAreaSize where the dialog would not fit.
QSize deviceListAreaSize(QSize available, QSize frame, QSize rest);

// The second line of a chip: "SN: <serial>" and, for a meter, "  FW: <firmware>".
QString deviceChipSubtitle(const DeviceEntry& entry);

}  // namespace aerolux
