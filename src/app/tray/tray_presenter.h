#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QTimer>
#include <optional>

#include "tray_icon_art.h"
#include "tray_state.h"

class QAction;
class QActionGroup;
class QSystemTrayIcon;

namespace aerolux {

class NotificationBody;
class TrayHostWatch;

// The console's tray icon: the fan glyph with its gear, a tooltip of the latest values, and a menu
// of the gears, the profiles, "Open aerolux" and "Quit". The menu is built once and changed in
// place; the icon object is made once, when the desktop first has a tray, and never made again
// (some panels would show a second icon). Every choice is a signal: the console does the work
// through the same code as the window's controls.
class TrayPresenter : public QObject {
  Q_OBJECT

 public:
  explicit TrayPresenter(QObject* parent = nullptr);
  ~TrayPresenter() override;

  // Shows `state` in the menu at once, in the icon when its look changes, and in the tooltip at
  // most once a second and only when its text changes.
  void render(const TrayState& state);

  // Whether the icon is shown: a tray host is there and the icon was made.
  bool visible() const;
  QMenu& menu() { return menu_; }
  QSystemTrayIcon* icon() const { return icon_; }

  // The two settings the menu offers, as they are now (the console reads them back).
  void setOptions(bool startAtLogin, bool keepRunning);

  // Shows a notification from the icon (nothing while there is no icon).
  void notify(const QString& title, const QString& text, bool warning = false);

 signals:
  void trayAppeared();
  // A gear item other than the one telemetry reports (0: none, the curve plays).
  void gearChosen(int gear);
  void profileChosen(const QString& name);
  void openRequested();
  void quitRequested();
  void resumeRulesRequested();
  // A notification was asked for, shown or not (there may be no icon).
  void notified(const QString& title, const QString& text);
  void startAtLoginToggled(bool on);
  void keepRunningToggled(bool on);
  // The menu is about to open: the settings it shows are read back now.
  void menuAboutToShow();

 private:
  void makeIcon();
  void renderMenu(const TrayState& state);
  void renderProfiles(const TrayState& state);
  void setTooltipSoon();

  TrayState state_;
  TrayHostWatch* host_;
  NotificationBody* body_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu menu_;
  QAction* header_;
  QActionGroup* gears_;
  QList<QAction*> gearItems_;
  QAction* profilesStart_;
  QActionGroup* profiles_;
  QList<QAction*> profileItems_;
  QAction* profilesEnd_;
  QAction* resumeRules_;
  QAction* startAtLogin_;
  QAction* keepRunning_;
  std::optional<TrayIconLook> look_;
  QString tooltip_;
  QTimer tooltipTimer_;
  QElapsedTimer sinceTooltip_;
};

}  // namespace aerolux
