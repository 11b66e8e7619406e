// The tray against a desktop's own protocol: a StatusNotifierWatcher in another process on a
// private session bus, the item Qt then registers read back over D-Bus, and its menu clicked
// through com.canonical.dbusmenu, as a panel does. Runs under run_tray_test (Xvfb and the bus).
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "clean_exit.h"
#include "console.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "profile_folder.h"
#include "run_task.h"
#include "sim_library.h"
#include "tray_presenter.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

using test::spinFor;
using test::spinUntil;

// A desktop's service on the test's bus, in a process of its own: started from beside the test,
// ready once it says so; its output is read as it comes.
class BusService {
 public:
  explicit BusService(const QString& program, const QStringList& arguments = {}) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
    EXPECT_TRUE(process_.waitForStarted(10000));
    EXPECT_TRUE(spinUntil([&] { return output().contains("ready\n"); })) << program.toStdString();
  }
  ~BusService() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  QByteArray output() {
    seen_ += process_.readAllStandardOutput();
    return seen_;
  }
  // The lines that start with `word` and a space, without them.
  QList<QByteArray> lines(const QByteArray& word) {
    QList<QByteArray> found;
    for (const QByteArray& line : output().split('\n')) {
      if (line.startsWith(word + ' ')) found << line.mid(word.size() + 1);
    }
    return found;
  }

 private:
  QProcess process_;
  QByteArray seen_;
};

// A panel's watcher.
class Panel : public BusService {
 public:
  Panel() : BusService(QStringLiteral("sni_watcher")) {}
  // The bus name of the first item that registered, once one has.
  QString item() {
    const QList<QByteArray> items = lines("item");
    return items.isEmpty() ? QString() : QString::fromUtf8(items.first()).section(u'/', 0, 0);
  }
};

// A D-Bus call answered while the loop runs (the item lives in this process).
QDBusMessage callAndWait(const QDBusMessage& call) {
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
  EXPECT_TRUE(spinUntil([&] { return pending.isFinished(); }));
  return pending.reply();
}

QVariant itemProperty(const QString& item, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      item, QStringLiteral("/StatusNotifierItem"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << name;
  const QDBusMessage reply = callAndWait(get);
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The tooltip's title: (sa(iiay)ss) is icon name, icon pixmaps, title, text.
QString tooltipOf(const QString& item) {
  const QVariant value = itemProperty(item, QStringLiteral("ToolTip"));
  const QDBusArgument argument = value.value<QDBusArgument>();
  QString icon, title, text;
  argument.beginStructure();
  argument >> icon;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
  }
  argument.endArray();
  argument >> title >> text;
  argument.endStructure();
  return title + text;
}

// The icon's pixels as the panel gets them: a(iiay), each size's width, height and ARGB bytes.
QByteArray iconOf(const QString& item) {
  const QDBusArgument argument =
      itemProperty(item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
  QByteArray all;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    all += QByteArray::number(width) + 'x' + QByteArray::number(height) + bytes;
  }
  argument.endArray();
  return all;
}

struct MenuItem {
  int id = 0;
  QString label;
  bool checked = false;
  bool enabled = true;
};

void readLayout(const QDBusArgument& argument, QList<MenuItem>& items) {
  MenuItem item;
  QVariantMap properties;
  argument.beginStructure();
  argument >> item.id >> properties;
  item.label = properties.value(QStringLiteral("label")).toString().remove(u'&');
  item.checked = properties.value(QStringLiteral("toggle-state")).toInt() == 1;
  item.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
  // A panel shows no hidden item.
  const bool visible = properties.value(QStringLiteral("visible"), true).toBool();
  if (!item.label.isEmpty() && visible) items.append(item);
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    readLayout(child.variant().value<QDBusArgument>(), items);
  }
  argument.endArray();
  argument.endStructure();
}

QString menuPath(const QString& item) {
  return itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
}

QList<MenuItem> menuOf(const QString& item) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      item, menuPath(item), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
  get << 0 << -1 << QStringList{};
  const QDBusMessage reply = callAndWait(get);
  QList<MenuItem> items;
  if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), items);
  }
  return items;
}

void click(const QString& item, const QString& label) {
  for (const MenuItem& entry : menuOf(item)) {
    if (entry.label != label) continue;
    QDBusMessage event = QDBusMessage::createMethodCall(
        item, menuPath(item), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
          << uint(0);
    callAndWait(event);
    return;
  }
  ADD_FAILURE() << "no menu item " << label.toStdString();
}

TrayState streaming() {
  TrayState state;
  state.fan = QStringLiteral("Ventaro VT2A01");
  state.gear = 2;
  state.pwm = QStringLiteral("45%");
  state.vbus = QStringLiteral("5.02V");
  state.vbat = QStringLiteral("3.91V");
  state.ibat = QStringLiteral("0.12A");
  state.profiles = {QStringLiteral("Day"), QStringLiteral("Night")};
  state.activeProfile = QStringLiteral("Night");
  return state;
}

TEST(TrayTest, ShowsItsValuesToThePanelAndTakesItsClicks) {
  Panel panel;
  TrayPresenter tray;
  tray.render(streaming());
  ASSERT_TRUE(spinUntil([&] { return !panel.item().isEmpty(); }, std::chrono::seconds(20)))
      << panel.output().constData();
  const QString item = panel.item();

  ASSERT_TRUE(spinUntil([&] { return tooltipOf(item).contains(QStringLiteral("Gear 2")); }));
  const QString tooltip = tooltipOf(item);
  EXPECT_TRUE(tooltip.contains(QStringLiteral("Vbat 3.91V"))) << tooltip.toStdString();
  EXPECT_TRUE(tooltip.contains(QStringLiteral("Profile: Night"))) << tooltip.toStdString();
  EXPECT_FALSE(itemProperty(item, QStringLiteral("IconPixmap")).isNull());

  const QList<MenuItem> menu = menuOf(item);
  QStringList labels;
  for (const MenuItem& entry : menu) labels << entry.label;
  EXPECT_EQ(labels,
            (QStringList{"Ventaro VT2A01, battery 3.91V", "No gear (natural wind)", "Gear 1",
                         "Gear 2", "Gear 3", "Gear 4", "Day", "Night", "Start at login",
                         "Keep running when the window closes", "Open aerolux", "Quit"}));
  for (const MenuItem& entry : menu) {
    const QString label = entry.label;
    EXPECT_EQ(entry.checked, label == "Gear 2" || label == "Night") << label.toStdString();
  }
  EXPECT_FALSE(menu.first().enabled);

  QSignalSpy gears(&tray, &TrayPresenter::gearChosen);
  QSignalSpy profiles(&tray, &TrayPresenter::profileChosen);
  QSignalSpy quits(&tray, &TrayPresenter::quitRequested);
  click(item, QStringLiteral("Gear 3"));
  click(item, QStringLiteral("Gear 2"));  // the gear the fan runs: nothing to do
  click(item, QStringLiteral("Day"));
  click(item, QStringLiteral("Quit"));
  ASSERT_TRUE(spinUntil([&] { return quits.count() == 1; }));
  ASSERT_EQ(gears.count(), 1);
  EXPECT_EQ(gears.at(0).at(0).toInt(), 3);
  ASSERT_EQ(profiles.count(), 1);
  EXPECT_EQ(profiles.at(0).at(0).toString(), "Day");

  // The menu follows the state in place: a new profile, the gear telemetry now reports.
  TrayState next = streaming();
  next.gear = 3;
  next.profiles << QStringLiteral("Quiet");
  next.profileChanged = true;
  tray.render(next);
  ASSERT_TRUE(spinUntil([&] {
    for (const MenuItem& entry : menuOf(item)) {
      if (entry.label == "Quiet") return true;
    }
    return false;
  }));
  for (const MenuItem& entry : menuOf(item)) {
    const QString label = entry.label;
    if (label == "Gear 3" || label == "Night (changed)") {
      EXPECT_TRUE(entry.checked) << label.toStdString();
    }
    if (label == "Gear 2") {
      EXPECT_FALSE(entry.checked);
    }
  }

  // Rules paused by a change by hand: the menu offers to resume them.
  auto offersResume = [&] {
    for (const MenuItem& entry : menuOf(item)) {
      if (entry.label == "Resume rules") return true;
    }
    return false;
  };
  EXPECT_FALSE(offersResume());
  next.rulesPaused = true;
  tray.render(next);
  ASSERT_TRUE(spinUntil(offersResume));
  QSignalSpy resumes(&tray, &TrayPresenter::resumeRulesRequested);
  click(item, QStringLiteral("Resume rules"));
  ASSERT_TRUE(spinUntil([&] { return resumes.count() == 1; }));
  next.rulesPaused = false;
  tray.render(next);
  EXPECT_TRUE(spinUntil([&] { return !offersResume(); }));
}

TEST(TrayTest, TheIconAppearsWhenAPanelStartsAfterTheConsole) {
  TrayPresenter tray;
  tray.render(streaming());
  spinFor(std::chrono::seconds(2));
  // No panel: nothing of Qt's tray was made, so Qt has not yet decided against the panel.
  EXPECT_EQ(tray.icon(), nullptr);
  EXPECT_FALSE(tray.visible());

  QSignalSpy appeared(&tray, &TrayPresenter::trayAppeared);
  Panel panel;
  ASSERT_TRUE(spinUntil([&] { return !panel.item().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(appeared.count(), 1);
  EXPECT_TRUE(tray.visible());
  EXPECT_TRUE(tooltipOf(panel.item()).contains(QStringLiteral("Gear 2")));
}

// The console as the login entry starts it: no window, its icon in the panel, --quit ends it.
TEST(TrayTest, AConsoleStartedInTheBackgroundLivesInThePanel) {
  Panel panel;
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString bin = QCoreApplication::applicationDirPath();
  env.insert(QStringLiteral("AEROLUX_HIDAPI"), bin + QStringLiteral("/libaerolux-sim.so"));
  env.insert(QStringLiteral("AEROLUX_CONSOLE_SOCKET"), home.filePath(QStringLiteral("console")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  QProcess console;
  console.setProcessEnvironment(env);
  console.setProcessChannelMode(QProcess::ForwardedChannels);
  console.start(bin + QStringLiteral("/aerolux"), {QStringLiteral("--background")});
  ASSERT_TRUE(console.waitForStarted(10000));
  ASSERT_TRUE(spinUntil([&] { return !panel.item().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(tooltipOf(panel.item()).startsWith(QStringLiteral("aerolux\nNo fan chosen")));

  QProcess quit;
  quit.setProcessEnvironment(env);
  quit.start(bin + QStringLiteral("/aerolux"), {QStringLiteral("--quit")});
  ASSERT_TRUE(quit.waitForFinished(20000));
  EXPECT_EQ(quit.exitCode(), 0);
  ASSERT_TRUE(
      spinUntil([&] { return console.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
  EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(console.exitCode(), 0);
}

TEST(TrayIconArtTest, EachMarkChangesTheIcon) {
  auto image = [](const TrayIconLook& look) { return trayIcon(look).pixmap(32).toImage(); };
  const QImage running = image({2, false, false});
  EXPECT_NE(image({2, false, true}), running) << "paused rules";
  EXPECT_NE(image({2, true, false}), running) << "the error badge";
  EXPECT_NE(image({2, true, true}), image({2, true, false})) << "both at once";
}

// A desktop's notification server; without markup it shows the body as it comes.
class Notifications : public BusService {
 public:
  explicit Notifications(bool markup = true)
      : BusService(QStringLiteral("notification_server"),
                   markup ? QStringList{} : QStringList{QStringLiteral("--plain")}),
        markup_(markup) {}
  QList<QJsonObject> calls() {
    QList<QJsonObject> found;
    for (const QByteArray& line : lines("notify")) found << QJsonDocument::fromJson(line).object();
    return found;
  }
  bool asked() { return output().contains("capabilities\n"); }

  // The body as this server shows it: read as markup (tags dropped, the five entities decoded)
  // when it reads markup; markup it cannot read shows as "(unreadable markup)".
  QString shown(const QJsonObject& call) const {
    const QString body = call.value(u"body").toString();
    if (!markup_) return body;
    static const QList<std::pair<QString, QChar>> entities{{QStringLiteral("&amp;"), u'&'},
                                                           {QStringLiteral("&lt;"), u'<'},
                                                           {QStringLiteral("&gt;"), u'>'},
                                                           {QStringLiteral("&quot;"), u'"'},
                                                           {QStringLiteral("&apos;"), u'\''}};
    QString text;
    for (qsizetype i = 0; i < body.size();) {
      if (body[i] == u'<') {
        const qsizetype end = body.indexOf(u'>', i);
        if (end < 0) return QStringLiteral("(unreadable markup)");
        i = end + 1;
      } else if (body[i] == u'&') {
        const auto entity = std::find_if(entities.begin(), entities.end(), [&](const auto& e) {
          return QStringView(body).mid(i).startsWith(e.first);
        });
        if (entity == entities.end()) return QStringLiteral("(unreadable markup)");
        text += entity->second;
        i += entity->first.size();
      } else {
        text += body[i++];
      }
    }
    return text;
  }

 private:
  bool markup_;
};

// Outside text that markup would change: a profile's name is the user's, a reason may be the
// device library's.
const QString kMarkupName = QStringLiteral("Fast & <b>loud</b>");

TEST(TrayNotifyTest, TheDesktopShowsTheTextAsWrittenWhetherItReadsMarkupOrNot) {
  Panel panel;
  TrayPresenter tray;
  tray.render(streaming());
  ASSERT_TRUE(spinUntil([&] { return tray.visible(); }, std::chrono::seconds(20)));
  const QString warning =
      QStringLiteral("Profile \"%1\" was not applied: GEAR=2, failed: <no> & \"x\"")
          .arg(kMarkupName);
  const QString info = QStringLiteral("It goes on in the tray & its menu's Quit ends it.");
  for (const bool markup : {true, false}) {
    SCOPED_TRACE(markup ? "a server that reads markup" : "a server of plain text");
    // Each server in turn takes the name, as when a desktop's server is replaced.
    Notifications server(markup);
    ASSERT_TRUE(spinUntil([&] { return server.asked(); }, std::chrono::seconds(10)));
    spinFor(std::chrono::seconds(1));  // its answer reaches the tray
    tray.notify(QStringLiteral("Profile not applied"), warning, true);
    tray.notify(QStringLiteral("aerolux is still running"), info);
    ASSERT_TRUE(spinUntil([&] { return server.calls().size() == 2; }));
    const QList<QJsonObject> calls = server.calls();
    EXPECT_EQ(calls[0].value(u"summary").toString(), "Profile not applied");
    EXPECT_EQ(server.shown(calls[0]).toStdString(), warning.toStdString());
    EXPECT_EQ(calls[0].value(u"icon").toString(), "dialog-warning");
    EXPECT_EQ(calls[1].value(u"summary").toString(), "aerolux is still running");
    EXPECT_EQ(server.shown(calls[1]).toStdString(), info.toStdString());
    EXPECT_EQ(calls[1].value(u"icon").toString(), "dialog-information");
  }
}

// Asks the window to close as a window manager does for its close button (Xvfb has none).
void closeAsTheWindowManagerDoes(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  const auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(window.winId());
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

// The whole console (window, tray, profiles) in this process, over the device simulator, as
// main() makes it; each start is a run of the program.
class ConsoleTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sim.reset(""), 0) << sim.lastError();
    QSettings().clear();
    // run_tray_test gives the test run a home of its own.
    ASSERT_TRUE(QDir(profileFolder()).removeRecursively());
    HidAccess::registerWith(QString::fromStdString(sim.path));
    setUnhandledErrorHandler([this](const QString& message) { errors << message; });
  }
  void TearDown() override {
    stop();
    spinFor(std::chrono::milliseconds(20));
    setUnhandledErrorHandler({});
    HidAccess::install(nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
  void start() {
    run = std::make_unique<CleanExit>(std::make_unique<MainApp>());
    run->window()->resize(MainApp::kDefaultSize);
    console = std::make_unique<Console>(*run);
    ASSERT_TRUE(spinUntil([&] { return console->tray().visible(); }, std::chrono::seconds(20)));
    run->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window()));
  }
  void stop() {
    console.reset();
    run.reset();
  }
  void chooseFan() {
    HomePage& page = run->window()->home();
    for (const DeviceHandle& device : test::runTask(listDevices())) {
      if (device.productString() == QStringLiteral("Ventaro")) {
        page.applyDeviceChoice(DeviceEntry{device, QStringLiteral("VT2A01"), std::nullopt});
      }
    }
    ASSERT_TRUE(spinUntil([&] { return !page.state().samples.isEmpty(); }));
  }
  QString windowError() {
    for (QWidget* widget : run->window()->findChildren<QWidget*>()) {
      if (widget->accessibleName() == "Error" && widget->isVisible())
        return widget->accessibleDescription();
    }
    return {};
  }

  test::SimLibrary& sim = test::SimLibrary::get();
  std::unique_ptr<CleanExit> run;
  std::unique_ptr<Console> console;
  QStringList errors;
};

TEST_F(ConsoleTrayTest, TheFirstCloseToTheTraySaysOnceThatItStaysAndHowToQuit) {
  Panel panel;
  Notifications server;
  ASSERT_NO_FATAL_FAILURE(start());
  MainApp* window = run->window();
  closeAsTheWindowManagerDoes(*window);
  ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }));
  EXPECT_EQ(run->window(), window);  // hidden, not ended
  ASSERT_TRUE(spinUntil([&] { return server.calls().size() == 1; }));
  const QJsonObject told = server.calls().first();
  EXPECT_EQ(told.value(u"summary").toString(), "aerolux is still running");
  EXPECT_EQ(told.value(u"icon").toString(), "dialog-information");
  // It names the way out the menu really has.
  EXPECT_TRUE(server.shown(told).contains("Choose Quit in the tray icon's menu"))
      << server.shown(told).toStdString();
  QStringList labels;
  for (const MenuItem& entry : menuOf(panel.item())) labels << entry.label;
  EXPECT_TRUE(labels.contains("Quit")) << labels.join(u',').toStdString();

  // Back from the tray's menu and closed again, then in the next run: told once is enough.
  click(panel.item(), QStringLiteral("Open aerolux"));
  ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
  closeAsTheWindowManagerDoes(*window);
  ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }));
  stop();
  ASSERT_NO_FATAL_FAILURE(start());
  closeAsTheWindowManagerDoes(*run->window());
  ASSERT_TRUE(spinUntil([&] { return !run->window()->isVisible(); }));
  spinFor(std::chrono::seconds(2));
  EXPECT_EQ(server.calls().size(), 1);
}

// With "Keep running when the window closes" turned off in the tray's menu, the close button ends
// the run as it does without a tray.
TEST_F(ConsoleTrayTest, WithKeepRunningOffTheCloseEndsTheRun) {
  Panel panel;
  Notifications server;
  ASSERT_NO_FATAL_FAILURE(start());
  click(panel.item(), QStringLiteral("Keep running when the window closes"));
  ASSERT_TRUE(spinUntil(
      [&] { return !QSettings().value(QStringLiteral("tray/hideOnClose"), true).toBool(); }));
  MainApp* window = run->window();
  QTimer::singleShot(0, [window] { closeAsTheWindowManagerDoes(*window); });
  bool timedOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  guard.start(std::chrono::seconds(15));
  QCoreApplication::exec();
  EXPECT_FALSE(timedOut) << "the run did not end";
  EXPECT_EQ(run->window(), nullptr) << "the run ended through the clean exit";
  EXPECT_TRUE(server.calls().isEmpty()) << "nothing says it keeps running";
}

// What the tray asks for and cannot be done is told in the tray, where the user is looking (the
// window may be hidden); what cannot be done at all is not offered.
TEST_F(ConsoleTrayTest, TheTraysOwnFailuresAreToldInTheTrayAndItsItemsNeedAnOpenFan) {
  Panel panel;
  Notifications server;
  ASSERT_NO_FATAL_FAILURE(start());
  Profile day;
  day.name = QStringLiteral("Day");
  day.gear = 3;
  console->profiles().save(day);
  auto enabledOf = [&](const QString& label) -> std::optional<bool> {
    for (const MenuItem& entry : menuOf(panel.item())) {
      if (entry.label == label) return entry.enabled;
    }
    return std::nullopt;
  };
  // No fan open: neither gears nor profiles are offered.
  ASSERT_TRUE(spinUntil([&] { return enabledOf("Day").has_value(); }));
  EXPECT_EQ(enabledOf("Day"), false);
  EXPECT_EQ(enabledOf("Gear 3"), false);
  run->window()->hide();
  // A host that still delivers a click on the disabled item.
  emit console->tray().profileChosen(QStringLiteral("Day"));
  ASSERT_TRUE(spinUntil([&] { return server.calls().size() == 1; }));
  EXPECT_EQ(server.calls().first().value(u"summary").toString(), "Profile not applied");
  EXPECT_EQ(server.shown(server.calls().first()),
            "Profile \"Day\" was not applied: no fan is open.");

  ASSERT_NO_FATAL_FAILURE(chooseFan());
  ASSERT_TRUE(spinUntil([&] { return enabledOf("Day") == true && enabledOf("Gear 3") == true; }));
  sim.failWrites("VT2A01", AEROLUX_SIM_ALWAYS);
  click(panel.item(), QStringLiteral("Gear 3"));
  ASSERT_TRUE(spinUntil([&] { return server.calls().size() == 2; }, std::chrono::seconds(20)));
  const QJsonObject told = server.calls().at(1);
  EXPECT_EQ(told.value(u"summary").toString(), "Gear not changed");
  EXPECT_EQ(told.value(u"icon").toString(), "dialog-warning");
  EXPECT_TRUE(server.shown(told).startsWith("Gear 3 was not set: "))
      << server.shown(told).toStdString();
  // Every failed write still reaches the one handler.
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  // Told at most once in a while: a second failure at once waits.
  click(panel.item(), QStringLiteral("Gear 4"));
  ASSERT_TRUE(spinUntil([&] { return errors.size() >= 2; }, std::chrono::seconds(20)));
  spinFor(std::chrono::seconds(1));
  EXPECT_EQ(server.calls().size(), 2);
  sim.failWrites("VT2A01", 0);
  errors.clear();
}

// A panel that delivers only the menu: a gear and a profile clicked there reach the fan through
// the window's own path, and the menu then shows what the fan reports.
TEST_F(ConsoleTrayTest, AGearAndAProfileClickedInThePanelsMenuReachTheFan) {
  Panel panel;
  ASSERT_NO_FATAL_FAILURE(start());
  Profile day;
  day.name = QStringLiteral("Day");
  day.gear = 3;
  day.gearPwm[2] = 70;
  console->profiles().save(day);
  ASSERT_NO_FATAL_FAILURE(chooseFan());
  auto checked = [&](const QString& label) {
    for (const MenuItem& entry : menuOf(panel.item())) {
      if (entry.label == label) return entry.checked && entry.enabled;
    }
    return false;
  };
  auto written = [&](const char* text) {
    return sim.logLines("write", std::string("text=\"") + text + "\"").size();
  };
  ASSERT_TRUE(spinUntil([&] { return !menuOf(panel.item()).isEmpty(); }));
  click(panel.item(), QStringLiteral("Gear 2"));
  ASSERT_TRUE(spinUntil([&] { return written("GEAR=2,") == 1; }, std::chrono::seconds(10)));
  ASSERT_TRUE(
      spinUntil([&] { return checked(QStringLiteral("Gear 2")); }, std::chrono::seconds(10)));

  click(panel.item(), QStringLiteral("Day"));
  ASSERT_TRUE(spinUntil([&] { return console->activeProfile() == QStringLiteral("Day"); },
                        std::chrono::seconds(10)));
  EXPECT_EQ(written("GSET3=70,"), 1u);
  EXPECT_EQ(written("GEAR=3,"), 1u);
  ASSERT_TRUE(spinUntil(
      [&] { return checked(QStringLiteral("Day")) && checked(QStringLiteral("Gear 3")); }));
  // The checked gear does nothing.
  click(panel.item(), QStringLiteral("Gear 3"));
  spinFor(std::chrono::milliseconds(500));
  EXPECT_EQ(written("GEAR=3,"), 1u);
}

TEST_F(ConsoleTrayTest, AProfileThatFailsIsToldInTheTrayAsInTheWindow) {
  Panel panel;
  Notifications server;
  ASSERT_NO_FATAL_FAILURE(start());
  Profile day;
  day.name = QStringLiteral("Day");
  day.gear = 3;
  day.gearPwm[2] = 70;
  console->profiles().save(day);
  Profile profile;
  profile.name = kMarkupName;
  profile.gear = 2;
  profile.gearPwm[1] = 45;
  console->profiles().save(profile);
  ASSERT_NO_FATAL_FAILURE(chooseFan());
  console->applyProfile(day.name);
  ASSERT_TRUE(spinUntil([&] { return tooltipOf(panel.item()).contains("Profile: Day"); },
                        std::chrono::seconds(20)));
  const QByteArray look = iconOf(panel.item());
  sim.failWrites("VT2A01", AEROLUX_SIM_ALWAYS);
  console->applyProfile(kMarkupName);
  ASSERT_TRUE(spinUntil([&] { return server.calls().size() == 1; }, std::chrono::seconds(20)));
  const QJsonObject told = server.calls().first();
  EXPECT_EQ(told.value(u"summary").toString(), "Profile not applied");
  EXPECT_EQ(told.value(u"icon").toString(), "dialog-warning");
  const QString shown = server.shown(told);
  EXPECT_TRUE(
      shown.startsWith("Profile \"" + kMarkupName + "\" was not applied: GSET2=45, failed: "))
      << shown.toStdString();
  EXPECT_EQ(shown.toStdString(), windowError().toStdString());
  ASSERT_TRUE(spinUntil(
      [&] { return tooltipOf(panel.item()).contains("The last profile switch failed"); }));
  // The profile before stays the active one; the icon wears the failure's badge.
  EXPECT_TRUE(tooltipOf(panel.item()).contains("Profile: Day\n"))
      << tooltipOf(panel.item()).toStdString();
  EXPECT_NE(iconOf(panel.item()), look);
  spinFor(std::chrono::seconds(1));
  EXPECT_EQ(server.calls().size(), 1);
  sim.failWrites("VT2A01", 0);
}

TEST(TrayTooltipTest, FitsWindowsLimitAndSaysWhatMatters) {
  TrayState state = streaming();
  state.fan = QString(200, u'x');
  EXPECT_LE(trayTooltip(state).size(), kMaxTooltipLength);
  EXPECT_TRUE(trayTooltip(streaming()).startsWith("aerolux\nVentaro VT2A01\nGear 2, PWM 45%\n"));
  TrayState lost = streaming();
  lost.fanLost = true;
  EXPECT_TRUE(trayTooltip(lost).contains("waiting for the fan"));
  EXPECT_FALSE(trayTooltip(lost).contains("Gear 2"));
  TrayState none;
  EXPECT_EQ(trayTooltip(none), "aerolux\nNo fan chosen");
}

}  // namespace
}  // namespace aerolux
