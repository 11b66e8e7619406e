/*
 * Holds the two rule commands, which get their answers from different places. The list reads the
 * rules file and the profile folder itself, so it needs no console, and it marks a rule whose
 * profile is missing or broken. The status is asked of the running console, parsed into a
 * RuleStatus and printed from that. Without a console it fails, because noConsole stands where
 * other commands would open the fan.
 */
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli_error.h"
#include "command.h"
#include "console_route.h"
#include "output.h"
#include "profile_folder.h"
#include "profile_name.h"
#include "profile_store.h"
#include "rule_eval.h"
#include "rule_file.h"
#include "rule_status.h"

namespace aerolux::cli {
namespace {

// Compact JSON has no newline of its own, so one is added to keep each object on its own line. The
// result tells a caller whether to go on writing.
bool writeRuleJson(const QJsonObject& object) {
  return output::write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// Why the rule's profile cannot be applied, as the console shows the rule: empty when it can.
QString ruleProfileProblem(const ProfileStore& store, const QString& name) {
  if (store.find(name)) return {};
  const QString expected = profileFileName(name);
  // Broken entries are compared by the file name this profile would have. A file that is there but
  // broken thus gives its own problem, and only when none matches is the profile called missing.
  for (const ProfileEntry& entry : store.entries()) {
    if (entry.broken() && QFileInfo(entry.path).fileName() == expected) return entry.problem;
  }
  return QStringLiteral("no profile \"%1\" in %2").arg(name, store.folder());
}

// The rules file is read here; the rules themselves run only in the console.
QCoro::Task<int> runRuleList(const Invocation& call) {
  if (!call.arguments.isEmpty()) throw usageError(QStringLiteral("rule list takes no arguments"));
  const QString folder = profileFolder();
  const QString path = ruleFilePath(folder);
  RuleList rules;
  // A missing file leaves the list empty and is no error.
  if (QFileInfo::exists(path)) {
    try {
      rules = readRuleFile(path);
    } catch (const RuleFileError& e) {
      // As a refused curve file or a broken profile: the file is to be mended by hand.
      throw usageError(e.message());
    }
  }
  // In JSON an empty list prints nothing, so a script reads zero lines as zero rules.
  if (rules.rules.isEmpty() && call.format != Format::Json) {
    output::line(QStringLiteral("no rules in %1").arg(path));
  }
  const ProfileStore store(folder);
  for (qsizetype i = 0; i < rules.rules.size(); ++i) {
    const Rule& rule = rules.rules[i];
    const QString problem = ruleProfileProblem(store, rule.profile);
    bool written = true;
    if (call.format == Format::Json) {
      QJsonObject object = ruleToJson(rule);
      // The error key is there only when ok is false.
      object.insert(QStringLiteral("ok"), problem.isEmpty());
      if (!problem.isEmpty()) object.insert(QStringLiteral("error"), problem);
      written = writeRuleJson(object);
    } else {
      // The three texts go into one arg() call, which fills their places in a single pass: a
      // profile named "%3" is printed as it stands, not replaced by the condition. The number
      // counts from 1, so index 0 shows as 1.
      written = output::line(
          QStringLiteral("%1. %2: %3%4")
              .arg(i + 1)
              .arg(rule.profile, conditionText(rule.condition),
                   problem.isEmpty() ? QString() : QStringLiteral(" (broken: %1)").arg(problem)));
    }
    // Once a line cannot be written the rest are not tried; the exit status is still kExitOk.
    if (!written) break;
  }
  co_return kExitOk;
}

QCoro::Task<int> statusFromConsole(const Invocation& call, ConsoleRoute& route) {
  const link::Request request = link::ruleStatusRequest();
  // Declared outside the try so that it outlives it. Each way of leaving it empty throws, so it is
  // set when it is read below.
  std::optional<link::Reply> reply;
  try {
    // NotForConsole is caught here and not left to throughConsoleOr, which would go on to
    // noConsole and report that no console runs.
    reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  } catch (const NotForConsole&) {
    // It runs, so the rules run there: it is only of a version that does not tell them.
    throw deviceFailure(QStringLiteral("the console at %1 does not tell how its rules stand (it "
                                       "is older than this aeroluxctl)")
                            .arg(route.link->name()));
  }
  RuleStatus status;
  try {
    // A reply marked ok can still carry a result that does not parse; that counts as a console
    // that stopped answering.
    status = ruleStatusFromJson(reply->result);
  } catch (const RuleStatusError& e) {
    throw lostConsole(*route.link, e.message());
  }
  if (call.format == Format::Json) {
    // What the console sent, read and written again: a field this version does not know never
    // reaches a script as if it were one.
    writeRuleJson(ruleStatusJson(status));
  } else {
    output::line(ruleStatusLines(status).join(u'\n'));
  }
  co_return kExitOk;
}

QCoro::Task<int> noConsole() {
  throw deviceFailure(
      QStringLiteral("rules run only in the aerolux console, and none runs for this user and "
                     "device library"));
  // Never reached, but it makes this function a coroutine, so the throw is kept in the task and
  // comes out where the task is awaited.
  co_return kExitDeviceFailure;
}

QCoro::Task<int> runRuleStatus(const Invocation& call) {
  if (!call.arguments.isEmpty()) {
    throw usageError(QStringLiteral("rule status takes no arguments"));
  }
  // A plain lambda, not a coroutine: the task it returns refers to call and route themselves, not
  // to the lambda's captures. Both must live until the task is done.
  const ThroughConsole console = [&call](ConsoleRoute& route) {
    return statusFromConsole(call, route);
  };
  const OnTheFan here = [] { return noConsole(); };
  // With ConsoleNeeds::Nothing the console need not hold the fan that call names, or any fan; it
  // only has to answer.
  co_return co_await throughConsoleOr(call, console, here, ConsoleNeeds::Nothing);
}

}  // namespace

const Command& ruleListCommand() {
  static const Command command{
      .name = "rule list",
      .summary = QStringLiteral("list the rules that switch profiles"),
      .description = QStringLiteral(
          "Lists the rules of the rules file (docs/rule-file.md) in the order they are tried, "
          "each with\nthe profile it applies and its condition; a rule whose profile is missing "
          "or broken is listed\nas broken, with why. The rules run only in the aerolux console."),
      .run = runRuleList};
  return command;
}

const Command& ruleStatusCommand() {
  // Setting viaConsole here would make ownOptions offer --direct, and there is no direct way to do
  // this command.
  static const Command command{
      .name = "rule status",
      .summary = QStringLiteral("the rule that wins now, from the console"),
      .description = QStringLiteral(
          "Asks the running aerolux console which rule wins now, with the readings it used and "
          "how each\nrule stands. Rules run only in the console: without one this fails with "
          "status 1."),
      .run = runRuleStatus};
  return command;
}

}  // namespace aerolux::cli
