#include "computer_power.h"

#include <functional>

#include "computer_power_status.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#endif

namespace aerolux {

#if defined(_WIN32)

namespace {

std::function<SystemPowerStatus()>& statusSource() {
  static std::function<SystemPowerStatus()> source;
  return source;
}

SystemPowerStatus readSystemStatus() {
  if (statusSource()) return statusSource()();
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return {};
  return {status.ACLineStatus, status.BatteryFlag};
}

const wchar_t kWindowClass[] = L"aeroluxPowerBroadcasts";

// A hidden top-level window that hands each WM_POWERBROADCAST to the event loop: power
// broadcasts reach top-level windows only, not message-only ones. The work runs after the
// broadcast has been answered, not inside the system's send.
class BroadcastWindow {
 public:
  BroadcastWindow(QObject* owner, std::function<void(WPARAM)> onBroadcast)
      : owner_(owner), onBroadcast_(std::move(onBroadcast)) {
    static const bool registered = [] {
      WNDCLASSEXW type{};
      type.cbSize = sizeof type;
      type.lpfnWndProc = &BroadcastWindow::procedure;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = kWindowClass;
      return RegisterClassExW(&type) != 0;
    }();
    if (!registered) {
      qWarning("aerolux: no window for power broadcasts (error %lu)", GetLastError());
      return;
    }
    // WS_EX_TOOLWINDOW: never a button on the taskbar, even if something showed it.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window_) {
      qWarning("aerolux: no window for power broadcasts (error %lu)", GetLastError());
      return;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~BroadcastWindow() {
    if (window_) DestroyWindow(window_);
  }
  BroadcastWindow(const BroadcastWindow&) = delete;
  BroadcastWindow& operator=(const BroadcastWindow&) = delete;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POWERBROADCAST) {
      auto* self = reinterpret_cast<BroadcastWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) {
        QMetaObject::invokeMethod(
            self->owner_, [handler = self->onBroadcast_, wParam] { handler(wParam); },
            Qt::QueuedConnection);
      }
      return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  QObject* owner_;
  std::function<void(WPARAM)> onBroadcast_;
  HWND window_ = nullptr;
};

}  // namespace

void setSystemPowerStatusSource(std::function<SystemPowerStatus()> source) {
  statusSource() = std::move(source);
}

struct ComputerPowerWatch::Platform {
  BroadcastWindow window;
};

ComputerPowerWatch::ComputerPowerWatch(QObject* parent) : QObject(parent) {
  const auto read = [this] { setPower(powerFromSystemStatus(readSystemStatus())); };
  // A change of the line or the battery; after a wake the status may differ from before the
  // sleep without a change being broadcast.
  platform_ = new Platform{BroadcastWindow(this, [read](WPARAM event) {
    if (event == PBT_APMPOWERSTATUSCHANGE || event == PBT_APMRESUMEAUTOMATIC) read();
  })};
  read();
}

struct SleepWatch::Platform {
  BroadcastWindow window;
};

SleepWatch::SleepWatch(QObject* parent) : QObject(parent) {
  // Every wake brings PBT_APMRESUMEAUTOMATIC; one that a user starts brings PBT_APMRESUMESUSPEND
  // after it: one wake, told once. The automatic one is told even when no suspend was seen
  // before it, so that a missed broadcast never hides a wake.
  auto toldSinceSuspend = std::make_shared<bool>(false);
  platform_ = new Platform{BroadcastWindow(this, [this, toldSinceSuspend](WPARAM event) {
    if (event == PBT_APMSUSPEND) {
      *toldSinceSuspend = false;
    } else if (event == PBT_APMRESUMEAUTOMATIC ||
               (event == PBT_APMRESUMESUSPEND && !*toldSinceSuspend)) {
      *toldSinceSuspend = true;
      emit resumed();
    }
  })};
}

#else

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");
const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kUPowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

template <typename T>
std::optional<T> typed(const QVariantMap& properties, const QString& name, QMetaType::Type type) {
  const auto found = properties.find(name);
  if (found == properties.end() || found->typeId() != type) return std::nullopt;
  return found->value<T>();
}

}  // namespace

// The unique name that owns a well-known bus name, followed as it changes, so that only the
// service's own signals count: any client may send a signal with the service's path and
// interface. Asked without waiting: QDBusConnection::connect() with a service name asks the bus
// for the owner with a blocking call.
class BusNameOwner : public QObject {
  Q_OBJECT

 public:
  BusNameOwner(const QDBusConnection& bus, const QString& name, QObject* parent)
      : QObject(parent), watcher_(name, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { take(owner); });
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << name;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              const QDBusPendingReply<QString> reply = *call;
              // The bus answers in order: a change of owner that came before this answer is in it.
              take(reply.isError() ? QString() : reply.value());
            });
  }

  bool sent(const QDBusMessage& message) const {
    return !owner_.isEmpty() && message.service() == owner_;
  }

 signals:
  // Empty: nobody owns the name now.
  void ownerChanged(const QString& owner);

 private:
  void take(const QString& owner) {
    if (owner == owner_ && answered_) return;
    answered_ = true;
    owner_ = owner;
    emit ownerChanged(owner_);
  }

  QDBusServiceWatcher watcher_;
  QString owner_;
  bool answered_ = false;
};

// UPower's OnBattery and its display device, read with asynchronous calls whenever UPower
// (re)appears and followed through their PropertiesChanged.
class UPowerClient : public QObject {
  Q_OBJECT

 public:
  UPowerClient(const QDBusConnection& bus, std::function<void(ComputerPower)> report,
               QObject* parent)
      : QObject(parent), bus_(bus), owner_(bus, kUPowerService, this), report_(std::move(report)) {
    bus_.connect(QString(), kUPowerPath, kPropertiesInterface, kPropertiesChanged, this,
                 SLOT(managerChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    connect(&owner_, &BusNameOwner::ownerChanged, this, [this](const QString& owner) {
      ++asked_;  // answers to an earlier owner no longer count
      reading_ = {};
      publish();
      if (!owner.isEmpty()) ask();
    });
  }

 private slots:
  void managerChanged(const QString& interface, const QVariantMap& changed,
                      const QStringList& invalidated, const QDBusMessage& message) {
    if (!owner_.sent(message) || interface != kUPowerInterface) return;
    if (invalidated.contains(QStringLiteral("OnBattery"))) return ask();
    if (changed.contains(QStringLiteral("OnBattery"))) {
      reading_.onBattery = typed<bool>(changed, QStringLiteral("OnBattery"), QMetaType::Bool);
      publish();
    }
  }

  void displayChanged(const QString& interface, const QVariantMap& changed,
                      const QStringList& invalidated, const QDBusMessage& message) {
    if (!owner_.sent(message) || interface != kUPowerDeviceInterface ||
        message.path() != displayPath_) {
      return;
    }
    if (invalidated.contains(QStringLiteral("IsPresent")) ||
        invalidated.contains(QStringLiteral("Type"))) {
      return ask();
    }
    // The display device changes often (its percentage, its times); only these two matter.
    if (changed.contains(QStringLiteral("IsPresent"))) {
      reading_.displayPresent = typed<bool>(changed, QStringLiteral("IsPresent"), QMetaType::Bool);
    }
    if (changed.contains(QStringLiteral("Type"))) {
      reading_.displayType = typed<unsigned>(changed, QStringLiteral("Type"), QMetaType::UInt);
    }
    publish();
  }

 private:
  void ask() {
    const quint64 asked = ++asked_;
    call(QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kPropertiesInterface,
                                        QStringLiteral("GetAll"))
             << kUPowerInterface,
         [this, asked](const QDBusMessage& reply) {
           if (asked != asked_) return;
           reading_.onBattery =
               typed<bool>(propertiesOf(reply), QStringLiteral("OnBattery"), QMetaType::Bool);
           publish();
         });
    call(QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kUPowerInterface,
                                        QStringLiteral("GetDisplayDevice")),
         [this, asked](const QDBusMessage& reply) {
           if (asked != asked_) return;
           const QVariant path = reply.arguments().value(0);
           if (reply.type() != QDBusMessage::ReplyMessage || !path.canConvert<QDBusObjectPath>()) {
             reading_.displayPresent.reset();
             reading_.displayType.reset();
             return publish();
           }
           followDisplay(path.value<QDBusObjectPath>().path());
           call(QDBusMessage::createMethodCall(kUPowerService, displayPath_, kPropertiesInterface,
                                               QStringLiteral("GetAll"))
                    << kUPowerDeviceInterface,
                [this, asked](const QDBusMessage& reply) {
                  if (asked != asked_) return;
                  const QVariantMap properties = propertiesOf(reply);
                  reading_.displayPresent =
                      typed<bool>(properties, QStringLiteral("IsPresent"), QMetaType::Bool);
                  reading_.displayType =
                      typed<unsigned>(properties, QStringLiteral("Type"), QMetaType::UInt);
                  publish();
                });
         });
  }

  void followDisplay(const QString& path) {
    if (path == displayPath_) return;
    const char* slot = SLOT(displayChanged(QString, QVariantMap, QStringList, QDBusMessage));
    if (!displayPath_.isEmpty()) {
      bus_.disconnect(QString(), displayPath_, kPropertiesInterface, kPropertiesChanged, this,
                      slot);
    }
    displayPath_ = path;
    bus_.connect(QString(), displayPath_, kPropertiesInterface, kPropertiesChanged, this, slot);
  }

  template <typename Done>
  void call(const QDBusMessage& message, Done done) {
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [done](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              done(call->reply());
            });
  }

  static QVariantMap propertiesOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return QDBusPendingReply<QVariantMap>(reply).value();
  }

  void publish() { report_(powerFromUPower(reading_)); }

  QDBusConnection bus_;
  BusNameOwner owner_;
  std::function<void(ComputerPower)> report_;
  UPowerReading reading_;
  QString displayPath_;
  quint64 asked_ = 0;
};

// logind's PrepareForSleep(false): the computer has woken.
class LogindClient : public QObject {
  Q_OBJECT

 public:
  LogindClient(const QDBusConnection& bus, std::function<void()> resumed, QObject* parent)
      : QObject(parent), owner_(bus, kLogindService, this), resumed_(std::move(resumed)) {
    QDBusConnection(bus).connect(QString(), kLogindPath, kLogindManager,
                                 QStringLiteral("PrepareForSleep"), this,
                                 SLOT(prepareForSleep(bool, QDBusMessage)));
  }

 private slots:
  void prepareForSleep(bool sleeping, const QDBusMessage& message) {
    if (!sleeping && owner_.sent(message)) resumed_();
  }

 private:
  BusNameOwner owner_;
  std::function<void()> resumed_;
};

struct ComputerPowerWatch::Platform {
  UPowerClient* client = nullptr;  // a child of the watch
};

ComputerPowerWatch::ComputerPowerWatch(QObject* parent) : QObject(parent), platform_(new Platform) {
  // Without a system bus there is no UPower, now or later: Unknown.
  const QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  platform_->client = new UPowerClient(
      bus, [this](ComputerPower power) { setPower(power); }, this);
}

struct SleepWatch::Platform {
  LogindClient* client = nullptr;  // a child of the watch
};

SleepWatch::SleepWatch(QObject* parent) : QObject(parent), platform_(new Platform) {
  const QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  platform_->client = new LogindClient(
      bus, [this] { emit resumed(); }, this);
}

#endif

ComputerPowerWatch::~ComputerPowerWatch() { delete platform_; }

void ComputerPowerWatch::setPower(ComputerPower power) {
  if (power == power_) return;
  power_ = power;
  emit changed(power_);
}

SleepWatch::~SleepWatch() { delete platform_; }

}  // namespace aerolux

#if !defined(_WIN32)
#include "computer_power.moc"
#endif
