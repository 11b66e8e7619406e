/*
 * Hands a later start's command line and activation token to the running console, and defines what
 * that console does with them. The starting side sends one request over the link, waits for the
 * reply and turns it into the answer its own process prints. The running side registers one
 * handler for the start verb, which parses the command line again, then quits, applies a profile,
 * leaves the window alone or brings it up. Each of these paths ends in a reply, so the start
 * learns how its request went.
 */
#include "console_handoff.h"

#include <QWidget>

#include "console_service.h"
#include "link_client.h"
#include "link_server.h"
#include "socket_owner.h"

namespace aerolux {
namespace {

// A console answers at once; one that is busy starting (its window not up yet) within seconds.
constexpr int kAnswerWaitMs = 10000;

// Adds the program's prefix and the line end, so callers pass the bare reason.
CommandLineAnswer failure(const QString& why) {
  return {CommandLineAnswer::Action::Refuse, QStringLiteral("aerolux: %1\n").arg(why), 1};
}

}  // namespace

// The first variable with a value wins, so Wayland's token goes before X11's when both are set. A
// variable set to nothing counts as unset; with neither, the token is empty.
QString startActivationToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const QString token = qEnvironmentVariable(name); !token.isEmpty()) return token;
  }
  return {};
}

CommandLineAnswer handOffToConsole(link::LinkClient& console, const QStringList& commandLine,
                                   const QString& activationToken) {
  // Has to come before the call: the console raises its window while it handles the request, ahead
  // of its reply.
  link::allowPeerForeground(console.socket());
  try {
    const link::Reply reply =
        console.call(link::startRequest({commandLine, activationToken}), kAnswerWaitMs);
    if (!reply.ok)
      return failure(QStringLiteral("the running console refused: %1").arg(reply.error));
  } catch (const link::LinkError& e) {
    // No usable reply came, unlike the refusal above, which the console itself sent.
    return failure(e.message());
  }
  return {CommandLineAnswer::Action::Print, {}, 0};
}

CommandLineAnswer quitWithNoConsole(const QString& problem) {
  // A known problem goes first, since "no console is running" would then be a guess. Without one,
  // quitting has nothing left to do and counts as success.
  if (!problem.isEmpty()) return failure(problem);
  return {CommandLineAnswer::Action::Print, QStringLiteral("aerolux: no console is running\n"), 0};
}

void answerLaterStarts(ConsoleService& service, std::function<QWidget*()> window,
                       std::function<void()> quit,
                       std::function<QString(const QString& name)> applyProfile) {
  service.add(QLatin1String(link::kStartVerb),
              [window = std::move(window), quit = std::move(quit),
               applyProfile = std::move(applyProfile)](const link::Request& request,
                                                       const link::Responder& responder) {
                link::StartArgs args;
                try {
                  args = link::startArgsOf(request);
                } catch (const link::MessageError& e) {
                  responder.reply(link::Reply::failure(e.message()));
                  return;
                }
                // Read as this console would read it: the start checked it too, but may be of
                // another build.
                const CommandLineAnswer answer =
                    readCommandLine(QStringList{QStringLiteral("aerolux")} + args.commandLine);
                if (answer.action == CommandLineAnswer::Action::Refuse) {
                  // Trimmed because the asking start puts its own prefix and line end around the
                  // reason.
                  responder.reply(link::Reply::failure(answer.text.trimmed()));
                  return;
                }
                if (answer.action == CommandLineAnswer::Action::Print) {
                  responder.reply(link::Reply::failure(
                      QStringLiteral("--help and --version are answered where they are typed")));
                  return;
                }
                if (answer.quit) {
                  responder.replyThen({}, quit);
                  return;
                }
                // Handled before the background check, so a start with both --profile and
                // --background still applies its profile. A profile that cannot be applied ends
                // the request here, with the window untouched.
                if (!answer.profile.isEmpty()) {
                  const QString problem =
                      applyProfile ? applyProfile(answer.profile)
                                   : QStringLiteral("this console does not apply profiles");
                  if (!problem.isEmpty()) {
                    responder.reply(link::Reply::failure(problem));
                    return;
                  }
                }
                // A start at login while the console runs already: it stays where it is.
                if (answer.background) {
                  responder.reply({});
                  return;
                }
                QWidget* shown = window();
                if (!shown) {
                  responder.reply(link::Reply::failure(QStringLiteral("the console is ending")));
                  return;
                }
                bringWindowUp(*shown, args.activationToken);
                responder.reply({});
              });
}

}  // namespace aerolux
