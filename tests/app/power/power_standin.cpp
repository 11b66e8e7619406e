// UPower or logind as the system bus of a test holds them, in a process of its own:
//   power_standin upower [--on-battery] [--no-battery] [--ups] [--hold] [--unnamed]
//   power_standin logind [--unnamed]
// UPower answers GetDisplayDevice and the properties of its manager (OnBattery) and of its
// display device (IsPresent, Type). Lines on stdin change it and say "done LINE" once the bus
// has taken what they sent: "battery", "ac" (OnBattery), "absent", "present" (the display
// device), "release" (answer the calls --hold kept unanswered); for logind "sleep" and "resume"
// (PrepareForSleep(true), PrepareForSleep(false)). --unnamed takes no bus name: signals from a
// client that is not the service.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kManager = QStringLiteral("org.freedesktop.UPower");
const QString kDisplayPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogind = QStringLiteral("org.freedesktop.login1.Manager");

// Standard output is a pipe here and would be buffered in full; without the flush the test would
// wait for lines still held in this process.
void say(const QByteArray& line) {
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

// The bus handles one client's messages in order: once it has answered this, it has routed all
// that was sent before.
void flush(QDBusConnection& bus) {
  // The call blocks until the bus itself replies, and it leaves on the same connection as the
  // signals, which keeps it behind them.
  bus.call(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

// Serves both the manager's and the display device's path with one object, taking raw messages
// instead of declaring adaptors. command() changes the state and signals it; answer() reads the
// same state, so replies and signals agree.
class UPower : public QDBusVirtualObject {
 public:
  UPower(QDBusConnection bus, bool onBattery, bool present, unsigned type, bool hold)
      : bus_(std::move(bus)), onBattery_(onBattery), present_(present), type_(type), hold_(hold) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.interface() == kProperties ||
        message.member() == QLatin1String("GetDisplayDevice")) {
      // The tests count the lines "held" and "answered " to know how far the watch has got, so
      // their wording and number matter.
      say("asked " + message.member().toUtf8() + ' ' + message.path().toUtf8());
      if (hold_) {
        // The message is kept because a reply is made from the call it answers. Returning true
        // below with no reply sent leaves the caller waiting, as a slow service would.
        held_ << message;
        say("held");
      } else {
        answer(message);
      }
      return true;
    }
    return false;
  }

  void command(const QByteArray& line) {
    if (line == "battery" || line == "ac") {
      onBattery_ = line == "battery";
      // The new value travels in the signal, so a client need not ask again;
      // FollowsChangesOfTheLineAndTheBattery expects no more than the first three answers.
      changed(kManagerPath, kManager, {{QStringLiteral("OnBattery"), onBattery_}});
    } else if (line == "absent" || line == "present") {
      present_ = line == "present";
      changed(kDisplayPath, kDevice,
              {{QStringLiteral("IsPresent"), present_}, {QStringLiteral("Percentage"), 50.0}});
    } else if (line == "release") {
      hold_ = false;
      // hold_ is cleared first, so later calls are answered at once. The exchange empties the
      // list, so a second "release" answers nothing twice.
      for (const QDBusMessage& message : std::exchange(held_, {})) answer(message);
    }
  }

 private:
  // Path and interface must both match; asking the manager's path for the device interface gives
  // an empty map.
  QVariantMap properties(const QString& path, const QString& interface) const {
    if (path == kManagerPath && interface == kManager) {
      return {{QStringLiteral("OnBattery"), onBattery_},
              {QStringLiteral("DaemonVersion"), QStringLiteral("0.99.20")}};
    }
    if (path == kDisplayPath && interface == kDevice) {
      // type_ stays unsigned so that it goes out as a D-Bus uint32, the type of this property.
      return {{QStringLiteral("IsPresent"), present_},
              {QStringLiteral("Type"), QVariant::fromValue(type_)},
              {QStringLiteral("Percentage"), 80.0}};
    }
    return {};
  }

  // Replies are built from the state at the time of answering, not of asking: a held call released
  // after "battery" reports OnBattery as true.
  void answer(const QDBusMessage& message) {
    QDBusMessage reply;
    if (message.member() == QLatin1String("GetDisplayDevice")) {
      reply = message.createReply(QVariant::fromValue(QDBusObjectPath(kDisplayPath)));
    } else if (message.member() == QLatin1String("GetAll")) {
      reply = message.createReply(
          QVariant(properties(message.path(), message.arguments().value(0).toString())));
    } else if (message.member() == QLatin1String("Get")) {
      // The arguments of Get are the interface and the property name. Its result is a D-Bus
      // variant, hence the QDBusVariant around the value.
      const QVariantMap all = properties(message.path(), message.arguments().value(0).toString());
      reply = message.createReply(
          QVariant::fromValue(QDBusVariant(all.value(message.arguments().value(1).toString()))));
    } else {
      reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                       message.member());
    }
    bus_.send(reply);
    say("answered " + message.member().toUtf8() + ' ' + message.path().toUtf8());
  }

  void changed(const QString& path, const QString& interface, const QVariantMap& values) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, kProperties, QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and the names of properties
    // invalidated without a value; that last list is empty but belongs to the signature.
    signal << interface << values << QStringList();
    bus_.send(signal);
  }

  // A copy of the handle main() holds, for the same connection; that is why flush() in main() also
  // covers signals sent from here.
  QDBusConnection bus_;
  bool onBattery_;
  bool present_;
  unsigned type_;
  bool hold_;
  QList<QDBusMessage> held_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const QString role = args.value(0);
  const bool named = !args.contains(QStringLiteral("--unnamed"));
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "power_standin: no system bus\n");
    return 1;
  }
  // Stays null for logind; the stdin handler uses that to tell the two roles apart.
  std::unique_ptr<UPower> upower;
  QString name;
  if (role == QLatin1String("upower")) {
    // Types 3 and 2 are the kUps and kBattery of the UPowerReadings test.
    upower = std::make_unique<UPower>(bus, args.contains(QStringLiteral("--on-battery")),
                                      !args.contains(QStringLiteral("--no-battery")),
                                      args.contains(QStringLiteral("--ups")) ? 3u : 2u,
                                      args.contains(QStringLiteral("--hold")));
    name = QStringLiteral("org.freedesktop.UPower");
    // Objects are registered before the name is taken, so a client that asks as soon as the name
    // appears finds them.
    if (named && (!bus.registerVirtualObject(kManagerPath, upower.get()) ||
                  !bus.registerVirtualObject(kDisplayPath, upower.get()))) {
      std::fprintf(stderr, "power_standin: %s\n", qPrintable(bus.lastError().message()));
      return 1;
    }
  } else if (role == QLatin1String("logind")) {
    name = QStringLiteral("org.freedesktop.login1");
  } else {
    std::fprintf(stderr, "usage: power_standin upower|logind [options]\n");
    return 2;
  }
  // On failure the process ends without saying "ready", which fails the wait in StandIn's
  // constructor.
  if (named && !bus.registerService(name)) {
    std::fprintf(stderr, "power_standin: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }

  // Keeps an unfinished line between reads: "batt" followed by "ery\nac\n" runs "battery", then
  // "ac".
  QByteArray input;
  QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error ends the process, so it does not outlive a test that has closed
    // the pipe.
    if (n <= 0) return QCoreApplication::quit();
    input.append(buffer, n);
    for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
      const QByteArray line = input.left(end).trimmed();
      input.remove(0, end + 1);
      if (upower) {
        upower->command(line);
      } else if (line == "sleep" || line == "resume") {
        QDBusMessage signal =
            QDBusMessage::createSignal(kLogindPath, kLogind, QStringLiteral("PrepareForSleep"));
        // The argument is true before sleep and false after waking, so "resume" sends false.
        signal << (line == "sleep");
        bus.send(signal);
      }
      // The flush must come before "done": StandIn::send() returns on that line, and tests rely on
      // the order of signals from two processes.
      flush(bus);
      say("done " + line);
    }
  });
  // Said only once the name is taken and stdin is watched, since the test starts its work on this
  // line.
  say("ready");
  return app.exec();
}
