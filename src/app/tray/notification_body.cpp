/*
 * Escapes notification text while the server is taken to read markup, and otherwise passes it on
 * unchanged. Over D-Bus, the answer to a capabilities query arrives later and sets the flag that
 * is read for each text; on Windows the flag is off from the start.
 */
#include "notification_body.h"

#if !defined(_WIN32)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#endif

namespace aerolux {

#if defined(_WIN32)

struct NotificationBody::Bus {};

NotificationBody::NotificationBody(QObject* parent) : QObject(parent) { markup_ = false; }

void NotificationBody::ask() {}

#else

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

struct NotificationBody::Bus {
  explicit Bus(QDBusConnection bus)
      : connection(std::move(bus)),
        owners(kService, connection, QDBusServiceWatcher::WatchForOwnerChange) {}
  // Declared before the watcher, which is built from it: members are initialised in declaration
  // order.
  QDBusConnection connection;
  QDBusServiceWatcher owners;
};

NotificationBody::NotificationBody(QObject* parent)
    : QObject(parent), bus_(std::make_unique<Bus>(QDBusConnection::sessionBus())) {
  // Without a session bus nothing is asked, and markup stays assumed.
  if (!bus_->connection.isConnected()) return;
  connect(&bus_->owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // An empty owner means the name was given up; the last answer stands until another
            // server takes it.
            if (!owner.isEmpty()) ask();
          });
  ask();
}

void NotificationBody::ask() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                     kService, QStringLiteral("GetCapabilities"));
  // Not started for the question alone: a server that D-Bus starts for the first notification is
  // asked when it takes the name.
  call.setAutoStartService(false);
  auto* pending = new QDBusPendingCallWatcher(bus_->connection.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QStringList> reply = *w;
    w->deleteLater();
    // An error reply keeps the earlier value rather than counting as a server without markup.
    if (!reply.isError()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
  });
}

#endif

// Defined here because the unique_ptr needs the complete Bus to delete it.
NotificationBody::~NotificationBody() = default;

QString NotificationBody::forServer(const QString& text) const {
  if (!markup_) return text;
  // Quotes need no escape in markup's text.
  QString escaped;
  escaped.reserve(text.size());
  // A single pass, so the ampersand an escape brings in is not escaped again: "a<b" grows from 3
  // characters to 6.
  for (const QChar c : text) {
    if (c == u'&') {
      escaped += QStringLiteral("&amp;");
    } else if (c == u'<') {
      escaped += QStringLiteral("&lt;");
    } else if (c == u'>') {
      escaped += QStringLiteral("&gt;");
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace aerolux
