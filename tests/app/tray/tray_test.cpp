// The tray against a desktop's own protocol: a StatusNotifierWatcher in another process on a
// private session bus, the item Qt then registers read back over D-Bus, and its menu clicked
// through com.canonical.dbusmenu, as a panel does. Runs under run_tray_test (Xvfb and the bus).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "run_task.h"
#include "tray_presenter.h"

namespace aerolux {
namespace {

using test::spinFor;
using test::spinUntil;

// A panel's watcher, in a process of its own.
class Panel {
 public:
  Panel() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sni_watcher"),
                   QStringList{});
    EXPECT_TRUE(process_.waitForStarted(10000));
    EXPECT_TRUE(spinUntil([&] { return output().contains("ready\n"); }));
  }
  ~Panel() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  QByteArray output() {
    seen_ += process_.readAllStandardOutput();
    return seen_;
  }
  // The bus name of the first item that registered, once one has.
  QString item() {
    for (const QByteArray& line : output().split('\n')) {
      if (line.startsWith("item ")) return QString::fromUtf8(line.mid(5)).section(u'/', 0, 0);
    }
    return {};
  }

 private:
  QProcess process_;
  QByteArray seen_;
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
