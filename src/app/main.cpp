#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QProcessEnvironment>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "answer_output.h"
#include "clean_exit.h"
#include "command_line.h"
#include "console.h"
#include "console_claim.h"
#include "console_handoff.h"
#include "console_service.h"
#include "error_reporting.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "plugin_host.h"
#include "rule_verbs.h"
#include "theme.h"
#include "unhandled_error.h"

int main(int argc, char** argv) {
  // The console's own options are decided before Qt's window system starts, so that an answer
  // and a refusal need no display.
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  const auto answer = aerolux::readCommandLine(given);
  if (answer.action != aerolux::CommandLineAnswer::Action::Run) return aerolux::giveAnswer(answer);

  // The desktop's token for this start, before Qt takes it for a first window of its own.
  const QString activationToken = aerolux::startActivationToken();
  QApplication app(argc, argv);
  // One console per user and device library: a later start hands its command line over and ends.
  namespace link = aerolux::link;
  link::ConsoleClaim console =
      link::claimConsole(link::consoleSocket(QProcessEnvironment::systemEnvironment()),
                         answer.quit ? link::IfNoConsole::Leave : link::IfNoConsole::Listen);
  if (console.running) {
    return aerolux::giveAnswer(aerolux::handOffToConsole(
        *console.running, QCoreApplication::arguments().mid(1), activationToken));
  }
  if (answer.quit) return aerolux::giveAnswer(aerolux::quitWithNoConsole(console.problem));
  if (!console.problem.isEmpty()) {
    std::fprintf(stderr, "aerolux: %s; a later start opens a console of its own\n",
                 console.problem.toLocal8Bit().constData());
  }
  // Settings live under this name in the platform's usual place (~/.config/aerolux/aerolux.conf).
  QApplication::setOrganizationName(QStringLiteral("aerolux"));
  QApplication::setApplicationName(QStringLiteral("aerolux"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.aerolux.Aerolux"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.aerolux.Aerolux")));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  try {
    aerolux::HidAccess::registerWith();
  } catch (...) {
    const QString line =
        aerolux::registrationFailureLine(aerolux::describeError(std::current_exception()));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  }

  // The plugin host lives as long as the window; a missing plugin costs one console line.
  auto pluginHost = aerolux::plugin_host::startPluginHost(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()), std::cerr);

  aerolux::theme::installTheme(app);
  aerolux::CleanExit run(std::make_unique<aerolux::MainApp>());
  // A message that reaches the loop after the window is gone goes only to the console.
  aerolux::installErrorReporting([&run](const QString& message) {
    if (aerolux::MainApp* window = run.window()) window->home().showError(message);
  });
  // What the console answers on its socket: a later start, and aeroluxctl once the console is up.
  std::unique_ptr<aerolux::ConsoleService> service;
  if (console.server) service = std::make_unique<aerolux::ConsoleService>(*console.server);
  // The tray, the profiles and a window that hides to the tray; made once the window is up, so
  // that the window's first show is as soon as before.
  if (!answer.background) run.window()->show();
  aerolux::Console stays(run);
  if (service) {
    aerolux::serveFanVerbs(*service, stays);
    aerolux::serveRuleVerbs(*service, stays);
  }
  if (answer.background) stays.startInBackground();
  if (const QString problem = stays.start(answer.profile); !problem.isEmpty()) {
    std::fprintf(stderr, "aerolux: %s\n", problem.toLocal8Bit().constData());
  }
  if (service) {
    // Answered from the loop on, like everything else: --quit ends the run as any other end does
    // (the loop ends, and CleanExit closes the window).
    aerolux::answerLaterStarts(
        *service, [&run]() -> QWidget* { return run.window(); }, [] { QCoreApplication::quit(); },
        [&stays](const QString& name) { return stays.applyWhenOpen(name); });
  }
  const int status = QApplication::exec();
  aerolux::setUnhandledErrorHandler({});
  return status;
}
