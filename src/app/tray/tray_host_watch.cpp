#include "tray_host_watch.h"

#include <QTimer>

#if !defined(_WIN32)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#endif

namespace aerolux {

#if defined(_WIN32)

struct TrayHostWatch::Bus {};

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent) {
  QTimer::singleShot(0, this, &TrayHostWatch::found);
}

void TrayHostWatch::ask() {}

#else

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
}  // namespace

struct TrayHostWatch::Bus {
  explicit Bus(QDBusConnection bus)
      : connection(std::move(bus)),
        services(kWatcherService, connection, QDBusServiceWatcher::WatchForRegistration) {}
  QDBusConnection connection;
  QDBusServiceWatcher services;
};

TrayHostWatch::TrayHostWatch(QObject* parent)
    : QObject(parent), bus_(std::make_unique<Bus>(QDBusConnection::sessionBus())) {
  // Without a session bus there is no StatusNotifier host, now or later.
  if (!bus_->connection.isConnected()) return;
  // A watcher that starts later (the panel at login) is asked when it appears; one that is there
  // says when a host registers with it.
  connect(&bus_->services, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::ask);
  bus_->connection.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                           QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(found()));
  ask();
}

// The watcher's IsStatusNotifierHostRegistered, read without waiting on the loop: Qt's own read
// of it blocks, so a watcher that is slow to answer would freeze the window.
void TrayHostWatch::ask() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* pending = new QDBusPendingCallWatcher(bus_->connection.asyncCall(get), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QDBusVariant> reply = *call;
    call->deleteLater();
    if (!reply.isError() && reply.value().variant().toBool()) found();
  });
}

#endif

TrayHostWatch::~TrayHostWatch() = default;

void TrayHostWatch::found() {
  if (present_) return;
  present_ = true;
  emit hostAppeared();
}

}  // namespace aerolux
