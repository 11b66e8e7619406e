#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "discovery.h"
#include "home_store.h"

namespace aerolux {

class ClickGuard;
class MainView;
class CurvePage;

// The one page of the main window: owns the state, draws the screens from it on every refresh and
// runs what the user asks for.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  explicit HomePage(QWidget* parent = nullptr);
  ~HomePage() override;

  HomeStore& store() { return *store_; }
  const HomeState& state() const { return store_->state(); }
  MainView& view() { return *view_; }

  // Shows the device dialog (window-modal, without blocking the loop) and applies its result.
  void openDeviceDialog();
  // The dialog closed: nothing changes without an entry; with one the page starts over with that
  // fan and its telemetry.
  void applyDeviceChoice(const std::optional<DeviceEntry>& result);

  void showError(const QString& message);

  // Handlers of the controls.
  void tapGear(int index);
  void pressSet();
  void pressResetGears();
  void setNotifyOn(bool on);
  void pressSetCurve();
  void pressResetCurve();
  void editTimeCycle(const QString& text);
  void editPointsPerGroup(const QString& text);

 signals:
  // Emitted after each refresh has been drawn (tests and benchmarks wait for it).
  void rendered();

 private:
  void render(RefreshScope scope = RefreshScope::Everything);
  // Awaits a send to `device`, then applies `completion` whether it failed or not, unless the page
  // has left that device meanwhile; the failure still goes to the unhandled-error handler.
  QCoro::Task<> sendThen(DeviceHandle device, QCoro::Task<> send,
                         std::function<void(HomeState&)> completion);

  HomeStore* store_;
  MainView* view_;
  CurvePage* curvePage_ = nullptr;
  // The rest of a double-click that closed the dialog must not reach the page.
  ClickGuard* clickGuard_ = nullptr;
};

}  // namespace aerolux
