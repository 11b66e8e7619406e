// A desktop's notification server (org.freedesktop.Notifications) on the session bus of the test:
// it answers GetCapabilities and GetServerInformation as a desktop's does, and prints each Notify
// call it receives as one line of JSON ("notify {...}": app name, icon, summary, body, actions,
// the hints' names and the timeout), so that a test reads exactly what a desktop would show, and
// "capabilities" each time a client asks what it can show. A process of its own, like the panel's
// watcher, so that a client's blocking call cannot stall it.
//   notification_server [--plain]   --plain: a server without body markup (it shows the body as
//                                   it comes; the others read it as markup)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

class Server : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit Server(bool markup) : markup_(markup) {}

 public slots:
  QStringList GetCapabilities() {
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions"),
                             QStringLiteral("icon-static"), QStringLiteral("persistence")};
    if (markup_) capabilities << QStringLiteral("body-markup");
    std::printf("capabilities\n");
    std::fflush(stdout);
    return capabilities;
  }

  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("aerolux tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification_server");
  }

  uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int timeout) {
    const uint id = replacesId != 0 ? replacesId : ++last_;
    QJsonObject call{{"id", int(id)},
                     {"app", appName},
                     {"icon", appIcon},
                     {"summary", summary},
                     {"body", body},
                     {"actions", QJsonArray::fromStringList(actions)},
                     {"hints", QJsonArray::fromStringList(hints.keys())},
                     {"timeout", timeout}};
    std::printf("notify %s\n", QJsonDocument(call).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return id;
  }

  void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  bool markup_;
  uint last_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Server server(!app.arguments().contains(QStringLiteral("--plain")));
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "notification_server: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "notification_server.moc"
