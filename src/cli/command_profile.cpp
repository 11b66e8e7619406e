/*
 * Carries out the profile commands. Listing and showing read the profile store, saving and
 * deleting change it, and applying sends a profile to the fan. The last three give
 * throughConsoleOr() two ways to do the work, one over a ConsoleRoute and one in this process;
 * both end in the same tell function, so the result is worded alike. Failures found here are
 * thrown as CliError, with status 2 for refused input and 1 when a store or the fan failed or a
 * profile does not exist.
 */
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "apply_to_fan.h"
#include "cli_error.h"
#include "cli_host.h"
#include "command.h"
#include "console_route.h"
#include "fan_choice.h"
#include "output.h"
#include "profile_file.h"
#include "profile_folder.h"
#include "profile_name.h"
#include "profile_plan.h"
#include "profile_store.h"
#include "sample_format.h"
#include "send_command.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

// These names serve both to declare the options in profileSaveCommand() and to look them up in
// profileFromOptions(), so the two cannot drift apart.
const QString kGear = QStringLiteral("gear");
const QString kPwm = QStringLiteral("pwm");
const QString kCurveFile = QStringLiteral("curve-file");

// Seventeen significant digits are enough to read back the same double. Trailing zeros are
// dropped, so 50 prints as "50", but 0.1 prints as "0.10000000000000001".
QString numberText(double value) { return QString::number(value, 'g', 17); }

// Gears count from 1 and the array from 0, so gear 3 is in gearPwm[2]. Gears without a PWM are
// skipped: 30 for gear 1 and 60 for gear 3 give "1=30 3=60". The text is empty when no gear has
// one, which runList() tests for.
QString pwmText(const Profile& profile) {
  QStringList parts;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    if (const auto& pwm = profile.gearPwm[gear - 1])
      parts << QStringLiteral("%1=%2").arg(gear).arg(*pwm);
  }
  return parts.join(u' ');
}

QString curveText(const CurveFile& curve) {
  QStringList points;
  for (const double point : curve.points) points << numberText(point);
  return QStringLiteral("%1 (%2 s, %3 per point)")
      .arg(points.join(u' '))
      .arg(curve.cycleSeconds)
      .arg(curve.pointsPerGroup);
}

// Goes by runsCurve() and not by whether a curve is stored, because a profile can hold a curve and
// still name a gear to run.
QString runsText(const Profile& profile) {
  return profile.runsCurve() ? QStringLiteral("the curve")
                             : QStringLiteral("gear %1").arg(profile.gear);
}

// The keys "pwm" and "curve" are present in every case, as an empty object and null when the
// profile sets neither, so a reader need not test for them. "ok" is true here to tell a usable
// profile from the broken entries that runList() writes with false.
QJsonObject profileJson(const Profile& profile, const QString& path) {
  QJsonObject object{{QStringLiteral("name"), profile.name},
                     {QStringLiteral("gear"), profile.gear},
                     {QStringLiteral("file"), path},
                     {QStringLiteral("ok"), true}};
  QJsonObject pwm;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    // JSON keys are strings, so a PWM of 60 for gear 3 becomes "3":60.
    if (const auto& value = profile.gearPwm[gear - 1]) pwm.insert(QString::number(gear), *value);
  }
  object.insert(QStringLiteral("pwm"), pwm);
  if (profile.curve) {
    QJsonArray points;
    for (const double point : profile.curve->points) points.append(point);
    object.insert(QStringLiteral("curve"),
                  QJsonObject{{QLatin1String(kCurvePointsField), points},
                              {QLatin1String(kCurveCycleField), profile.curve->cycleSeconds},
                              {QLatin1String(kCurveGroupField), profile.curve->pointsPerGroup}});
  } else {
    object.insert(QStringLiteral("curve"), QJsonValue::Null);
  }
  return object;
}

// The compact form has no line breaks of its own, so each object takes exactly one line and a
// listing can be read line by line. The result is false when the write failed.
bool writeJson(QJsonObject object) {
  return output::write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// Exactly one argument is accepted. A name with a space has to be quoted in the shell: Night mode
// without quotes arrives as two arguments and is refused.
QString oneName(const Invocation& call) {
  if (call.arguments.size() != 1) {
    throw usageError(QStringLiteral("%1 takes the profile's name").arg(call.command));
  }
  return call.arguments.first();
}

// The profile of this name, or why there is none: a broken file of that name says why it is
// broken (status 2, as a refused curve file), a missing one that there is none (status 1).
Profile profileNamed(const ProfileStore& store, const QString& name) {
  // The profile is returned by value, so it stays valid after the store is gone; runApply() relies
  // on this with a temporary store.
  if (std::optional<Profile> profile = store.find(name)) return *profile;
  const QString expected = profileFileName(name);
  for (const ProfileEntry& entry : store.entries()) {
    // A broken entry offers no profile whose name could be compared, so its file name is compared
    // with the one profileFileName() gives for the requested name.
    if (entry.broken() && QFileInfo(entry.path).fileName() == expected) {
      throw usageError(entry.problem);
    }
  }
  throw deviceFailure(QStringLiteral("no profile \"%1\" in %2").arg(name, store.folder()));
}

// Returns an empty string when no usable entry has the name. broken() has to be tested first,
// since the entry's profile is dereferenced right after it.
QString pathOf(const ProfileStore& store, const QString& name) {
  for (const ProfileEntry& entry : store.entries()) {
    if (!entry.broken() && sameProfileName(entry.profile->name, name)) return entry.path;
  }
  return {};
}

QCoro::Task<int> runList(const Invocation& call) {
  if (!call.arguments.isEmpty())
    throw usageError(QStringLiteral("profile list takes no arguments"));
  const ProfileStore store(profileFolder());
  // In JSON an empty folder gives no output at all, so that the output consists of objects only.
  if (store.entries().isEmpty() && call.format != Format::Json) {
    output::line(QStringLiteral("no profiles in %1").arg(store.folder()));
  }
  for (const ProfileEntry& entry : store.entries()) {
    bool written = true;
    // A broken file is listed and does not end the listing: its object has "ok" false and an
    // "error" in place of the profile's fields.
    if (call.format == Format::Json) {
      written = entry.broken() ? writeJson({{QStringLiteral("file"), entry.path},
                                            {QStringLiteral("ok"), false},
                                            {QStringLiteral("error"), entry.problem}})
                               : writeJson(profileJson(*entry.profile, entry.path));
    } else if (entry.broken()) {
      written = output::line(QStringLiteral("broken: %1").arg(entry.problem));
    } else {
      const Profile& profile = *entry.profile;
      // Only what the profile sets is named, for example "Night: runs gear 2, PWM 1=30 2=50,
      // curve"; without a PWM or a curve that part is left out.
      QStringList parts{QStringLiteral("runs %1").arg(runsText(profile))};
      if (const QString pwm = pwmText(profile); !pwm.isEmpty())
        parts << QStringLiteral("PWM %1").arg(pwm);
      if (profile.curve) parts << QStringLiteral("curve");
      written = output::line(
          QStringLiteral("%1: %2").arg(profile.name, parts.join(QStringLiteral(", "))));
    }
    // Once a write has failed the remaining entries are skipped; the status is still 0.
    if (!written) break;
  }
  co_return kExitOk;
}

QCoro::Task<int> runShow(const Invocation& call) {
  const ProfileStore store(profileFolder());
  const Profile profile = profileNamed(store, oneName(call));
  // Looked up with the profile's own name, which may differ in case from the name typed.
  const QString path = pathOf(store, profile.name);
  if (call.format == Format::Json) {
    writeJson(profileJson(profile, path));
  } else {
    QStringList lines{QStringLiteral("name: %1").arg(profile.name),
                      QStringLiteral("runs: %1").arg(runsText(profile))};
    // Unlike pwmText(), this shows every gear, with "not set" for one the profile leaves alone.
    // The PWM text is inserted last, so the percent sign in "60 %" is not scanned for markers
    // again.
    for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
      const auto& pwm = profile.gearPwm[gear - 1];
      lines << QStringLiteral("gear %1 PWM: %2")
                   .arg(gear)
                   .arg(pwm ? QStringLiteral("%1 %").arg(*pwm) : QStringLiteral("not set"));
    }
    lines << QStringLiteral("curve: %1")
                 .arg(profile.curve ? curveText(*profile.curve) : QStringLiteral("none"));
    lines << QStringLiteral("file: %1").arg(path);
    output::line(lines.join(u'\n'));
  }
  co_return kExitOk;
}

// The profile the options describe. The fan reports neither its curve nor the other gears' PWM,
// so nothing is read from it: what is saved is what is given.
Profile profileFromOptions(const Invocation& call) {
  const QCommandLineParser& parser = call.parser;
  Profile profile;
  profile.name = profileName(oneName(call));
  if (parser.isSet(kCurveFile)) {
    CurveFile curve = readCurveFile(parser.value(kCurveFile));
    // Whatever readCurveFile() left in otherFields is not carried over into the profile.
    curve.otherFields = {};
    profile.curve = std::move(curve);
  }
  // An explicit --gear wins even when a curve is given: --gear 3 with --curve-file stores the
  // curve but runs gear 3. A curve alone means gear 0, and with neither there is nothing to run.
  // --gear 0 without a curve passes this point and is left to checkProfile() below.
  if (parser.isSet(kGear)) {
    profile.gear = wholeArgument(parser.value(kGear), {FanLimits::kNoGear, FanLimits::kGears.max},
                                 QStringLiteral("the gear"));
  } else if (profile.curve) {
    profile.gear = FanLimits::kNoGear;
  } else {
    throw usageError(QStringLiteral("profile save needs --gear N, or --curve-file to run a curve"));
  }
  // "3=60" splits into "3" and "60" and sets gearPwm[2] to 60. "3" gives one part and "3=60=1"
  // three, and both are refused. When a gear is repeated the later item replaces the earlier one.
  for (const QString& item : parser.values(kPwm)) {
    const QStringList parts = item.split(u'=');
    if (parts.size() != 2) {
      throw usageError(QStringLiteral("--pwm takes GEAR=PWM, such as 3=60, not \"%1\"").arg(item));
    }
    // The range check must come before the index is formed: gear 0 would otherwise address element
    // -1.
    const int gear =
        wholeArgument(parts[0], FanLimits::kGears, QStringLiteral("the gear of --pwm"));
    profile.gearPwm[gear - 1] =
        wholeArgument(parts[1], FanLimits::kPwm, QStringLiteral("the PWM"), QStringLiteral(" %"));
  }
  try {
    checkProfile(profile);
  } catch (const ProfileFileError& error) {
    // The error is phrased for a profile file, while the user typed options. One about the curve
    // field is therefore reworded to name the option that is needed, and others pass on their
    // problem text; both end with status 2.
    throw usageError(error.field() == QLatin1String(kProfileCurveField)
                         ? QStringLiteral("a profile of gear 0 runs the curve: give --curve-file")
                         : error.problem());
  }
  return profile;
}

void tellSaved(const Invocation& call, const QString& name, const QString& path, bool replaces) {
  if (call.format == Format::Json) {
    writeJson({{QStringLiteral("command"), call.command},
               {QStringLiteral("name"), name},
               {QStringLiteral("file"), path},
               {QStringLiteral("replaced"), replaces},
               {QStringLiteral("ok"), true}});
  } else {
    // All three texts go in with one arg() call: with chained calls, a "%3" inside a profile's
    // name would be replaced by the path.
    output::line(
        QStringLiteral("%1 profile \"%2\" in %3")
            .arg(replaces ? QStringLiteral("Replaced") : QStringLiteral("Saved"), name, path));
  }
}

QCoro::Task<int> saveHere(const Invocation& call, Profile profile) {
  ProfileStore store(profileFolder());
  // Has to be asked before the save, because afterwards the name exists in either case and a new
  // profile would be reported as replaced.
  const bool replaces = store.find(profile.name).has_value();
  try {
    store.save(profile);
  } catch (const ProfileFileError& error) {
    // The options were already checked by profileFromOptions(), so a failure here counts as status
    // 1 and not as a usage error.
    throw deviceFailure(error.message());
  }
  // The path is looked up after the save, since a new profile has no entry before it.
  tellSaved(call, profile.name, pathOf(store, profile.name), replaces);
  co_return kExitOk;
}

// Through the console's own store, so that its sheet and tray show the profile at once.
QCoro::Task<int> saveThroughConsole(const Invocation& call, Profile profile, ConsoleRoute& route) {
  // The profile travels as the object its file text parses to, so the file format is the single
  // form in which it is written out, here as on disk.
  const link::Request request =
      link::profileSaveRequest(QJsonDocument::fromJson(profileFileText(profile)).object());
  const link::Reply reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  const link::ProfileFileResult saved = link::profileFileResultOf(reply);
  // Name, path and the replaced flag come from the reply, because the console did the saving and
  // this process has not looked into the store.
  tellSaved(call, saved.name, saved.file, saved.replaced);
  co_return kExitOk;
}

QCoro::Task<int> runSave(const Invocation& call) {
  // The options are read and checked before either way is chosen, so a refused one changes
  // nothing.
  const Profile profile = profileFromOptions(call);
  // The lambda is not a coroutine itself. It passes the profile by value to one, whose frame then
  // holds its own copy; call is only referenced and must outlive the work, which the co_await
  // below ensures on this side.
  const ThroughConsole console = [&call, profile](ConsoleRoute& route) {
    return saveThroughConsole(call, profile, route);
  };
  const OnTheFan here = [&call, profile] { return saveHere(call, profile); };
  // Saving involves no fan, hence ConsoleNeeds::Nothing, an argument that applyNamed() does not
  // give.
  co_return co_await throughConsoleOr(call, console, here, ConsoleNeeds::Nothing);
}

void tellDeleted(const Invocation& call, const QString& name, const QString& path) {
  if (call.format == Format::Json) {
    writeJson({{QStringLiteral("command"), call.command},
               {QStringLiteral("name"), name},
               {QStringLiteral("file"), path},
               {QStringLiteral("ok"), true}});
  } else {
    output::line(QStringLiteral("Deleted profile \"%1\" (%2)").arg(name, path));
  }
}

QCoro::Task<int> deleteHere(const Invocation& call, QString name) {
  ProfileStore store(profileFolder());
  // Throws for a missing or a broken profile, so remove() is reached only for one that could be
  // read.
  const Profile profile = profileNamed(store, name);
  // Must be taken before the removal; the path is needed for the report, and the entry it comes
  // from is about to go.
  const QString path = pathOf(store, profile.name);
  try {
    store.remove(profile.name);
  } catch (const ProfileFileError& error) {
    throw deviceFailure(error.message());
  }
  tellDeleted(call, profile.name, path);
  co_return kExitOk;
}

QCoro::Task<int> deleteThroughConsole(const Invocation& call, QString name, ConsoleRoute& route) {
  const link::Request request = link::profileDeleteRequest(name);
  const link::Reply reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  const link::ProfileFileResult deleted = link::profileFileResultOf(reply);
  tellDeleted(call, deleted.name, deleted.file);
  co_return kExitOk;
}

QCoro::Task<int> runDelete(const Invocation& call) {
  // The name is passed on as typed. Whichever side deletes resolves it, and the report uses the
  // name that side found.
  const QString name = oneName(call);
  const ThroughConsole console = [&call, name](ConsoleRoute& route) {
    return deleteThroughConsole(call, name, route);
  };
  const OnTheFan here = [&call, name] { return deleteHere(call, name); };
  co_return co_await throughConsoleOr(call, console, here, ConsoleNeeds::Nothing);
}

// How an apply ended, wherever it was carried out: told the same way for both.
void tellApplied(const Invocation& call, const QString& name, const ApplyOutcome& outcome,
                 const QString& fan) {
  const QString notApplied =
      QStringLiteral("profile \"%1\" was not applied to the %2: ").arg(name, fan);
  // Returning normally means the profile was applied; every other end throws with status 1. Only
  // Failed names the command that went wrong, while the default branch relies on the reason alone,
  // so a new kind of end is also treated as not applied.
  switch (outcome.end) {
    case ApplyOutcome::End::Applied:
      break;
    case ApplyOutcome::End::Failed:
      throw deviceFailure(notApplied +
                          QStringLiteral("%1 failed: %2").arg(outcome.command, outcome.reason));
    default:
      throw deviceFailure(notApplied + outcome.reason);
  }
  // With JSON nothing is printed here, because runApply() writes the one object for the whole
  // command; a line of text would mix with it.
  if (call.format != Format::Json) {
    output::line(QStringLiteral("Applied profile \"%1\" to the %2").arg(name, fan));
  }
}

// The fan's side of an apply: chooses and opens the fan, applies, closes it, and tells the outcome
// in this program's words. A failed or unverified apply is a device failure; a signal ends it as
// it ends the other commands that send.
QCoro::Task<int> applyOnFan(const Invocation& call, Profile profile) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  // A profile runs its own gear: never "GEAR=0," after its commands.
  CliHost host(false, call.verbose);
  std::exception_ptr error;
  FanApply applied;
  // C++ allows no co_await inside a catch handler, so the exception is kept and rethrown after
  // closeFan(). That way the fan is closed after a failed apply as well.
  try {
    applied = co_await applyToFan(host, fan.device, profile);
  } catch (...) {
    error = std::current_exception();
  }
  // Prints the log line still held back, so with --verbose it appears before any error thrown
  // below.
  host.finishLog();
  co_await closeFan(fan);
  // An exception from the apply goes first: applied was then never assigned and its counts and
  // outcome mean nothing.
  if (error) std::rethrow_exception(error);
  // Tested before the outcome, since after a signal CliHost::holds() returns false and the apply
  // is cut short for that reason. The status becomes 128 plus the number, 130 for SIGINT.
  if (const int signal = stopSignal()) {
    throw StoppedError(signal, applied.sent, applied.commands,
                       QStringLiteral("stopped by %1 after %2 of %3 commands of profile \"%4\" "
                                      "sent to the %5: it was not applied")
                           .arg(signalName(signal))
                           .arg(applied.sent)
                           .arg(applied.commands)
                           .arg(profile.name, fan.describe()));
  }
  tellApplied(call, profile.name, applied.outcome, fan.describe());
  co_return kExitOk;
}

// Left is returned after the switch, so a value that matches no enumerator also ends there and is
// told as a failure, never as applied.
ApplyOutcome::End endOf(link::ApplyEnd end) {
  switch (end) {
    case link::ApplyEnd::Applied:
      return ApplyOutcome::End::Applied;
    case link::ApplyEnd::Failed:
      return ApplyOutcome::End::Failed;
    case link::ApplyEnd::NotShown:
      return ApplyOutcome::End::NotShown;
    case link::ApplyEnd::Superseded:
      return ApplyOutcome::End::Superseded;
    case link::ApplyEnd::Left:
      break;
  }
  return ApplyOutcome::End::Left;
}

// The console applies the profile of its own store by name, as its window does, and answers once
// the fan's telemetry shows it (or the apply ended otherwise).
QCoro::Task<int> applyThroughConsole(const Invocation& call, Profile profile, ConsoleRoute& route) {
  // Named: GCC 12 destroys a braced temporary of a co_await's expression twice. A profile runs
  // its own gear: never "GEAR=0," after its commands.
  const link::Request request = link::profileApplyRequest({fanTarget(call), false, profile.name});
  const link::Reply reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  const link::ApplyResult applied = link::applyResultOf(reply);
  // The log arrives with the reply, so its lines appear together after the work has ended. They
  // are printed before tellApplied(), which throws for an apply that did not succeed.
  if (call.verbose) {
    for (const QString& line : applied.log) output::note(line);
  }
  tellApplied(call, profile.name, ApplyOutcome{endOf(applied.end), applied.command, applied.reason},
              describeFan(applied.fan));
  co_return kExitOk;
}

QCoro::Task<int> applyNamed(const Invocation& call, Profile profile) {
  const ThroughConsole console = [&call, profile](ConsoleRoute& route) {
    return applyThroughConsole(call, profile, route);
  };
  const OnTheFan fan = [&call, profile] { return applyOnFan(call, profile); };
  co_return co_await throughConsoleOr(call, console, fan);
}

QCoro::Task<int> runApply(const Invocation& call) {
  const QString typed = oneName(call);
  // Without JSON, errors simply pass through to the caller. With JSON, success, a stop and a
  // failure of status 1 each write one object first, and the error is still thrown so that the
  // exit status is kept.
  if (call.format != Format::Json) {
    co_return co_await applyNamed(call, profileNamed(ProfileStore(profileFolder()), typed));
  }
  // Named as the profile names itself once it is found, as typed before.
  QString name = profileName(typed);
  // The argument rest starts with its own comma and is placed before the closing brace. name is
  // captured by reference, so the object shows the value it has when written, not the one it has
  // now.
  const auto object = [&call, &name](const QByteArray& rest) {
    return "{\"command\":" + jsonString(call.command) + ",\"name\":" + jsonString(name) + rest +
           "}\n";
  };
  QString failure;
  try {
    // A broken file of that name is refused as a refused curve file is: no object, status 2.
    const Profile profile = profileNamed(ProfileStore(profileFolder()), typed);
    // From here on the output uses the profile's own spelling: typed "night" is reported as
    // "Night" if the profile is named so.
    name = profile.name;
    const int status = co_await applyNamed(call, profile);
    output::write(object(",\"ok\":true"));
    co_return status;
  } catch (const StoppedError& e) {
    output::write(object(",\"ok\":false,\"stopped\":" + jsonString(signalName(e.signal())) +
                         ",\"sent\":" + QByteArray::number(e.sent()) +
                         ",\"commands\":" + QByteArray::number(e.commands()) +
                         ",\"error\":" + jsonString(output::errorText(e.message()))));
    throw;
  } catch (const CliError& e) {
    // Usage errors leave without an object; a profile that does not exist has status 1 and gets
    // one, with the name as typed.
    if (e.status() != kExitDeviceFailure) throw;
    failure = e.message();
  } catch (...) {
    // Other exceptions, such as a DeviceError, are reduced to their description and leave below as
    // a device failure with status 1.
    failure = describeError(std::current_exception());
  }
  output::write(object(",\"ok\":false,\"error\":" + jsonString(output::errorText(failure))));
  throw deviceFailure(failure);
}

// Shared by the commands that take a name; oneName() enforces that it is given exactly once.
void configureName(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("NAME"),
                               QStringLiteral("The profile's name, in any case."));
}

}  // namespace

const Command& profileListCommand() {
  // Built on the first call and kept until the program ends, so references and pointers to it stay
  // valid. The same holds for the other commands below.
  static const Command command{
      .name = "profile list",
      .summary = QStringLiteral("list the saved profiles"),
      .description = QStringLiteral("Lists the profiles in the profile folder with what each runs; "
                                    "a file that cannot be used is listed as broken, with why."),
      .run = runList};
  return command;
}

const Command& profileShowCommand() {
  static const Command command{.name = "profile show",
                               .arguments = "NAME",
                               .summary = QStringLiteral("show one profile"),
                               .description = QStringLiteral(
                                   "Shows what a profile holds: the gear or curve it runs, the PWM "
                                   "of each gear it sets, its curve and its file."),
                               .run = runShow,
                               .configure = configureName};
  return command;
}

const Command& profileApplyCommand() {
  // It sends but offers no --safe, which matches the fixed false that applyOnFan() and
  // applyThroughConsole() pass. The time in the description is a whole-number division, so a limit
  // of 2500 ms would read as 2 s.
  static const Command command{
      .name = "profile apply",
      .arguments = "NAME",
      .summary = QStringLiteral("apply a profile to the fan"),
      .description =
          QStringLiteral(
              "Applies a profile as the window does: the PWM of each gear it sets, then its curve "
              "(the whole\nupload), then its gear, never with GEAR=0, appended. It counts as "
              "applied "
              "only once the fan's\ntelemetry shows its gear (and that gear's PWM) within %1 s; "
              "otherwise, and when a write\nfails, the status is 1 and the message says why.")
              .arg(kProfileCheckMs / 1000),
      .run = runApply,
      .sends = true,
      .offersSafe = false,
      .viaConsole = true,
      .configure = configureName};
  return command;
}

const Command& profileSaveCommand() {
  // Saving goes through the console but sends nothing, so it takes --direct and no --safe. Only
  // --pwm is repeatable, as it alone is read with parser.values(). The text for --gear spells out
  // 0 to 4, while parsing uses FanLimits, so the two must be changed together.
  static const Command command{
      .name = "profile save",
      .arguments = "NAME",
      .summary = QStringLiteral("save a profile from options"),
      .description = QStringLiteral(
          "Saves a profile of the given name, replacing one of the same name: --gear N for "
          "the gear it runs (0: the curve), --pwm GEAR=PWM for each gear's PWM it sets, "
          "--curve-file for its curve. The fan reports neither its curve nor the PWM of the "
          "other gears, so the profile holds what the options give."),
      .run = runSave,
      .viaConsole = true,
      .options =
          {{kGear,
            QStringLiteral("profile save: the gear the profile runs, 0 to 4 (0: the curve)."),
            QStringLiteral("n")},
           {kPwm,
            QStringLiteral("profile save: a gear's PWM, GEAR=PWM (PWM %1 %); repeat for "
                           "each gear.")
                .arg(toRangeText(FanLimits::kPwm)),
            QStringLiteral("setting")},
           {kCurveFile, QStringLiteral("profile save: the profile's curve, from a curve file."),
            QStringLiteral("path")}},
      .repeatable = {kPwm},
      .configure = configureName};
  return command;
}

const Command& profileDeleteCommand() {
  static const Command command{
      .name = "profile delete",
      .arguments = "NAME",
      .summary = QStringLiteral("delete a profile"),
      .description = QStringLiteral("Deletes a profile's file. A broken file is never deleted: "
                                    "remove it by hand."),
      .run = runDelete,
      .viaConsole = true,
      .configure = configureName};
  return command;
}

}  // namespace aerolux::cli
