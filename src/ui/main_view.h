#pragma once

#include <QWidget>
#include <functional>

#include "refresh_scope.h"

class QCheckBox;
class QLabel;
class QScrollArea;

namespace aerolux {

struct HomeState;
class BasicPage;
class ExtendedFab;
class LivePanel;
class NavigationRail;
class RailAction;
class PageStack;
class SendLogCard;
class Snackbar;

// The body of the main window. Until a device is chosen it is empty but for the floating
// "Select Device" button; then the rail, the page header and pages, the send log and the live
// panel appear. Everything shown is set from the page state by render(); user actions leave as
// signals and change nothing here.
class MainView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 12;
  static constexpr int kFabMargin = 16;
  // The smallest body in which every page, the send log and the live panel get the room their
  // fixed parts need, nothing drawn over anything else. A smaller window scrolls its body.
  static constexpr QSize kLayoutSize{1340, 662};

  explicit MainView(QWidget* parent = nullptr);
  ~MainView() override;

  // With RefreshScope::LiveData only the live data card is brought up to date: the caller knows
  // that nothing else changed since the last render.
  void render(const HomeState& state, RefreshScope scope = RefreshScope::Everything);

  // Installs page 1 (the Curve page) and the function that renders it from the state.
  void setCurvePage(QWidget* page, std::function<void(const HomeState&)> render);

  // A short, non-blocking message at the bottom of the window: what failed, or what was done.
  void showError(const QString& message);
  void showStatus(const QString& message);

  ExtendedFab* selectDeviceButton() const { return fab_; }
  QWidget* body() const { return body_; }
  // Holds the body; scrolls it both ways in a window smaller than kLayoutSize.
  QScrollArea* bodyScroll() const { return bodyScroll_; }
  NavigationRail* rail() const { return rail_; }
  // The rail's entry that opens the profiles; its caption is the active profile's name.
  RailAction* profilesEntry() const { return profilesEntry_; }
  void setActiveProfile(const QString& name, bool changed);
  // While a change by hand holds the rules, the rail offers "Resume rules" below the profiles.
  RailAction* resumeRulesEntry() const { return resumeRules_; }
  void setRulesPaused(bool paused);
  QCheckBox* enableCtrlBox() const { return enableCtrl_; }
  QCheckBox* safelyCtrlBox() const { return safelyCtrl_; }
  QLabel* pageTitle() const { return pageTitle_; }
  PageStack* pages() const { return pages_; }
  BasicPage* basicPage() const { return basicPage_; }
  SendLogCard* sendLogCard() const { return sendLog_; }
  LivePanel* livePanel() const { return live_; }
  Snackbar* snackbar() const { return snackbar_; }

 signals:
  void selectDeviceRequested();
  void pageSelected(int index);
  void enableCtrlToggled(bool on);
  void safelyCtrlToggled(bool on);
  void gearTapped(int index);
  void setPressed();
  void resetGearsPressed();
  void pwmChanged(int value);
  void notifyToggled(bool on);
  void recordToggled(bool on);
  void cleanLogPressed();
  void profilesRequested();
  void resumeRulesRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makePageColumn();
  void placeFloating();

  QScrollArea* bodyScroll_ = nullptr;
  QWidget* body_ = nullptr;
  NavigationRail* rail_ = nullptr;
  RailAction* profilesEntry_ = nullptr;
  QString profileCaption_;
  RailAction* resumeRules_ = nullptr;
  QLabel* pageIcon_ = nullptr;
  QLabel* pageTitle_ = nullptr;
  QCheckBox* enableCtrl_ = nullptr;
  QCheckBox* safelyCtrl_ = nullptr;
  PageStack* pages_ = nullptr;
  BasicPage* basicPage_ = nullptr;
  SendLogCard* sendLog_ = nullptr;
  LivePanel* live_ = nullptr;
  ExtendedFab* fab_ = nullptr;
  Snackbar* snackbar_ = nullptr;
  std::function<void(const HomeState&)> renderCurvePage_;
};

}  // namespace aerolux
