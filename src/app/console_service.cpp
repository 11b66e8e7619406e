/*
 * Answers the requests that reach the console over the link, sending each to the handler
 * registered for its verb. The verbs that act on a fan read their arguments, check that the
 * console holds the fan asked for, and then work through the window's page or the profile applier,
 * so the fan keeps a single user. Sends, samples and applies end later than their handler: a
 * detached coroutine or a small object keeps the responder until there is something to reply.
 * Saving and deleting profiles needs only the console, not a fan.
 */
#include "console_service.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

#include "console.h"
#include "frame_source.h"
#include "home_page.h"
#include "link_verbs.h"
#include "profile_apply.h"
#include "profile_file.h"
#include "profile_name.h"
#include "profile_store.h"
#include "unhandled_error.h"

namespace aerolux {

// The server keeps this handler even when the service is destroyed first. The guarded pointer is
// null by then, and a request that still arrives is told that the console is ending.
ConsoleService::ConsoleService(link::LinkServer& server, QObject* parent) : QObject(parent) {
  QPointer<ConsoleService> self(this);
  server.setHandler([self](const link::Request& request, const link::Responder& responder) {
    if (!self) {
      responder.reply(link::Reply::failure(QStringLiteral("the console is ending")));
      return;
    }
    self->dispatch(request, responder);
  });
}

ConsoleService::~ConsoleService() = default;

void ConsoleService::add(const QString& verb, Handler handler) {
  // Adding a verb a second time replaces its earlier handler.
  handlers_[verb] = std::move(handler);
}

void ConsoleService::dispatch(const link::Request& request,
                              const link::Responder& responder) const {
  const auto it = handlers_.find(request.verb);
  if (it == handlers_.end()) {
    // An unknown verb gets a reply too, so a client with other verbs does not wait for nothing.
    responder.reply(link::unknownVerbReply(request.verb));
    return;
  }
  it->second(request, responder);
}

namespace {

using link::HeldFan;
using link::Refusal;
using link::Reply;
using link::Request;
using link::Responder;

// As long as aeroluxctl waits for a sample of a fan it opened itself.
constexpr std::chrono::milliseconds kSampleWithin{3000};

Reply ending() { return Reply::failure(QStringLiteral("the console is ending")); }

// Nothing without a page or without an open device. The serial may be empty, in which case
// messages name the fan by its path alone.
std::optional<HeldFan> heldFan(const HomePage* page) {
  if (!page) return std::nullopt;
  const HomeState& s = page->state();
  if (s.device.isNull()) return std::nullopt;
  return HeldFan{s.deviceSn, QString::fromUtf8(s.device.path()), s.device.productString()};
}

// The fan as aeroluxctl names one in its messages.
QString fanText(const HeldFan& fan) {
  return fan.serial.isEmpty() ? QStringLiteral("fan at %1").arg(fan.path)
                              : QStringLiteral("fan %1 (%2)").arg(fan.serial, fan.path);
}

// A request's arguments, or its refusal told: false when they were refused.
template <typename Read>
bool readArgs(const Responder& responder, Read read) {
  // Only a MessageError becomes a refusal here; other exceptions pass through to the caller. After
  // false the reply has been sent, so the handler must return without replying again.
  try {
    read();
    return true;
  } catch (const link::MessageError& e) {
    responder.reply(link::refusalReply(Refusal::Arguments, e.message()));
    return false;
  }
}

// The fan is a copy taken when the request came, so a late answer still names that fan even if the
// page has moved on to another one.
struct Held {
  QPointer<HomePage> page;
  HeldFan fan;
};

// The page and its fan when the console holds the fan the request names; otherwise the refusal
// is told, and aeroluxctl goes to the fan itself.
std::optional<Held> heldFor(const QPointer<Console>& console, const link::FanTarget& wanted,
                            const Responder& responder) {
  HomePage* page = console ? console->home() : nullptr;
  if (!page) {
    // A plain failure, not NotHeld: the console is going away, which says nothing about which fan
    // it holds.
    responder.reply(ending());
    return std::nullopt;
  }
  const std::optional<HeldFan> fan = heldFan(page);
  if (!fan) {
    responder.reply(
        link::refusalReply(Refusal::NotHeld, QStringLiteral("the console holds no fan")));
    return std::nullopt;
  }
  if (!wanted.matches(*fan)) {
    responder.reply(link::refusalReply(
        Refusal::NotHeld,
        QStringLiteral("the console holds the %1, not the fan asked for").arg(fanText(*fan))));
    return std::nullopt;
  }
  return Held{page, *fan};
}

// The reply is the client's; a client that went away meanwhile leaves the send to end as it
// would in the window.
QCoro::Task<> answerSend(HeldFan fan, Responder responder, QCoro::Task<HomePage::AskedSend> work) {
  // The fan and the responder are parameters by value, so the coroutine keeps its own copies
  // across the wait. The handler that started it has returned by the time the send ends.
  try {
    const HomePage::AskedSend asked = co_await std::move(work);
    link::SendOutcome outcome;
    outcome.fan = fan;
    outcome.commands = asked.outcome.commands;
    outcome.written = asked.outcome.written;
    outcome.firstFailure = asked.outcome.firstFailure;
    outcome.stopped = asked.outcome.anotherDeviceChosen;
    outcome.log = asked.log;
    // The reply is marked as a success even when a command failed: the request was carried out,
    // and the outcome's first failure and log tell how it went.
    responder.reply({true, {}, link::sendResult(outcome)});
  } catch (...) {
    responder.reply(Reply::failure(describeError(std::current_exception())));
    // Rethrown after the reply, so the client hears of the error and the detached task still ends
    // with it.
    throw;
  }
}

// Builds the command inside the try, since building is where values the fan cannot take are
// refused. A refused command is answered as bad arguments and nothing is sent. Otherwise the reply
// is left to answerSend, and this returns without waiting for it.
void sendFor(const Held& held, const Responder& responder, const std::function<FanCommand()>& build,
             bool safe) {
  std::optional<FanCommand> command;
  try {
    command = build();
  } catch (const FanCommandRefused& e) {
    responder.reply(link::refusalReply(Refusal::Arguments, e.message()));
    return;
  }
  detach(answerSend(held.fan, responder, held.page->sendAsked(*command, safe)));
}

// One fresh sample: the first frame with one that the console reads after the request came.
class StatusAnswer : public QObject {
 public:
  // Created with new and deletes itself after one reply. Three things can end it: a frame with a
  // sample, the end of the fan's frames, or the time limit. The parent covers the case where none
  // of them comes before the service is destroyed.
  StatusAnswer(QObject* parent, HomePage& page, HeldFan fan, Responder responder)
      : QObject(parent),
        fan_(std::move(fan)),
        responder_(std::move(responder)),
        // A window hidden in the tray slows the page's frames to one a second.
        fullPace_(page.keepFullPace()) {
    FrameSource& frames = page.store().frames();
    // With this object as the timer's context, Qt drops the call if the object is gone before the
    // time is up.
    QTimer::singleShot(kSampleWithin, this, [this] {
      // The limit is kept in milliseconds and told in whole seconds: 3000 / 1000 gives "within 3
      // s".
      finish(Reply::failure(QStringLiteral("no telemetry from the %1 within %2 s")
                                .arg(fanText(fan_))
                                .arg(kSampleWithin.count() / 1000)));
    });
    listening_ = frames.listen(
        [this](const TelemetryFrame& frame) {
          // A frame without a sample is passed over, and the wait goes on under the same time
          // limit.
          if (frame.sample) finish({true, {}, link::sampleResult(fan_, frame)});
        },
        [this](const QString& why) {
          finish(Reply::failure(
              QStringLiteral("telemetry of the %1 ended: %2").arg(fanText(fan_), why)));
        });
  }

 private:
  // The object lives on until the event loop deletes it, so the timer or another frame could still
  // call this; the flag lets only the first call reply. The listening and the full pace are given
  // up at once rather than with the delayed deletion, which is delayed because this can run inside
  // one of the object's own callbacks.
  void finish(const Reply& reply) {
    if (done_) return;
    done_ = true;
    responder_.reply(reply);
    listening_.reset();
    fullPace_.reset();
    deleteLater();
  }

  HeldFan fan_;
  Responder responder_;
  std::shared_ptr<void> fullPace_;
  std::unique_ptr<FrameSource::Listening> listening_;
  bool done_ = false;
};

// Every frame the console reads, until the client closes its end or the fan's frames stop.
class WatchAnswer : public QObject {
 public:
  WatchAnswer(QObject* parent, HomePage& page, HeldFan fan, const Responder& responder)
      : QObject(parent), fan_(std::move(fan)), fullPace_(page.keepFullPace()) {
    FrameSource& frames = page.store().frames();
    // Opened before the listening starts, so the client gets the reply that names the fan ahead of
    // the first sample.
    stream_ = responder.stream({true, {}, link::holdingResult(fan_)});
    listening_ = frames.listen(
        [this](const TelemetryFrame& frame) { stream_.send(link::sampleReply(frame)); },
        [this](const QString& why) {
          // The reason has to go out before stop(), which gives up the listening and schedules the
          // deletion of this object together with its stream.
          stream_.end(Reply::failure(
              QStringLiteral("telemetry of the %1 ended: %2").arg(fanText(fan_), why)));
          stop();
        });
    stream_.onClosed([this] { stop(); });
  }

 private:
  // Reached from the client's side and from the fan's side. A second call changes nothing: both
  // pointers are already empty, and Qt deletes the object once.
  void stop() {
    listening_.reset();
    fullPace_.reset();
    deleteLater();
  }

  HeldFan fan_;
  // Every frame while the window is hidden, as when it is shown.
  std::shared_ptr<void> fullPace_;
  link::ReplyStream stream_;
  // Declared after the stream and therefore destroyed before it, so the frame callback is released
  // while the stream it sends to still exists.
  std::unique_ptr<FrameSource::Listening> listening_;
};

// Translates the applier's ends into the link's own. The switch has no default, so a compiler that
// warns about unhandled enumerators points here when an end is added; Left shares the return below
// the switch.
link::ApplyEnd applyEnd(ApplyOutcome::End end) {
  switch (end) {
    case ApplyOutcome::End::Applied:
      return link::ApplyEnd::Applied;
    case ApplyOutcome::End::Failed:
      return link::ApplyEnd::Failed;
    case ApplyOutcome::End::NotShown:
      return link::ApplyEnd::NotShown;
    case ApplyOutcome::End::Superseded:
      return link::ApplyEnd::Superseded;
    case ApplyOutcome::End::Left:
      break;
  }
  return link::ApplyEnd::Left;
}

// Answers once the apply of that number has ended.
class ApplyAnswer : public QObject {
 public:
  // A child of the applier, so it lives no longer than the object whose signal it waits for. It
  // has to be connected before the apply ends, because an earlier signal is not repeated.
  ApplyAnswer(ProfileApplier& applier, int apply, HeldFan fan, Responder responder)
      : QObject(&applier), apply_(apply), fan_(std::move(fan)), responder_(std::move(responder)) {
    connect(&applier, &ProfileApplier::ended, this,
            [this](int apply, const QString& profile, const ApplyOutcome& outcome,
                   const QStringList& log) {
              // The signal comes for other applies too. While waiting for number 7, the end of
              // number 6 is passed over.
              if (apply != apply_) return;
              link::ApplyResult result{fan_,
                                       applyEnd(outcome.end),
                                       outcome.command,
                                       outcome.reason,
                                       applyOutcomeSentence(profile, outcome),
                                       log};
              // Marked as a success whatever the end was: an apply that failed or was superseded
              // is told by the result's end, reason and sentence.
              responder_.reply({true, {}, link::applyResult(result)});
              answered_ = true;
              deleteLater();
            });
  }
  // When the applier is destroyed with the apply still running, the client gets this reply instead
  // of waiting on. After a normal end the flag keeps a second reply from going out.
  ~ApplyAnswer() override {
    if (!answered_) responder_.reply(ending());
  }

 private:
  int apply_;
  HeldFan fan_;
  Responder responder_;
  bool answered_ = false;
};

// The profile of this name, or the reply that says why there is none: a broken file of that
// name says why it is broken, as aeroluxctl does.
std::optional<Profile> profileNamed(const ProfileStore& store, const QString& name,
                                    const Responder& responder) {
  if (std::optional<Profile> profile = store.find(name)) return profile;
  const QString expected = profileFileName(name);
  for (const ProfileEntry& entry : store.entries()) {
    // A broken file has no profile to take a name from, so it is recognised by the file name that
    // a profile of this name would have.
    if (entry.broken() && QFileInfo(entry.path).fileName() == expected) {
      responder.reply(link::refusalReply(Refusal::Arguments, entry.problem));
      return std::nullopt;
    }
  }
  responder.reply(
      Reply::failure(QStringLiteral("no profile \"%1\" in %2").arg(name, store.folder())));
  return std::nullopt;
}

QString pathOf(const ProfileStore& store, const QString& name) {
  for (const ProfileEntry& entry : store.entries()) {
    // The check for a broken entry has to come first, since the comparison reads the entry's
    // profile.
    if (!entry.broken() && sameProfileName(entry.profile->name, name)) return entry.path;
  }
  return {};
}

}  // namespace

// The handlers stay in the service and may be called after the console is gone, so they hold
// guarded pointers rather than the references passed in. The service is guarded as well, because
// it becomes the parent of the answers that wait for frames.
void serveFanVerbs(ConsoleService& service, Console& consoleRef) {
  const QPointer<Console> console(&consoleRef);
  QPointer<ConsoleService> owner(&service);

  service.add(QLatin1String(link::kHoldingVerb),
              [console](const Request& request, const Responder& responder) {
                if (!readArgs(responder, [&] { link::checkNoArgs(request); })) return;
                if (!console || !console->home()) return responder.reply(ending());
                // Holding no fan is a valid answer here and goes out as a success with an empty
                // result. Only a console without a page is told as ending.
                responder.reply({true, {}, link::holdingResult(heldFan(console->home()))});
              });

  service.add(QLatin1String(link::kStatusVerb),
              [console, owner](const Request& request, const Responder& responder) {
                link::FanTarget target;
                if (!readArgs(responder, [&] { target = link::targetOf(request); })) return;
                const auto held = heldFor(console, target, responder);
                if (!held || !owner) return;
                // Not kept anywhere: the object replies and deletes itself, with the service as
                // its parent until then.
                new StatusAnswer(owner, *held->page, held->fan, responder);
              });

  service.add(QLatin1String(link::kWatchVerb),
              [console, owner](const Request& request, const Responder& responder) {
                link::FanTarget target;
                if (!readArgs(responder, [&] { target = link::targetOf(request); })) return;
                const auto held = heldFor(console, target, responder);
                if (!held || !owner) return;
                new WatchAnswer(owner, *held->page, held->fan, responder);
              });

  service.add(QLatin1String(link::kGearVerb),
              [console](const Request& request, const Responder& responder) {
                link::GearArgs args;
                if (!readArgs(responder, [&] { args = link::gearArgsOf(request); })) return;
                const auto held = heldFor(console, args.fan, responder);
                if (!held) return;
                const int gear = args.gear;
                // The gear is checked when sendFor calls the builder, so a gear that selectGear
                // refuses comes back as an argument refusal.
                sendFor(
                    *held, responder, [gear] { return selectGear(gear); }, args.safe);
              });

  service.add(
      QLatin1String(link::kPwmVerb), [console](const Request& request, const Responder& responder) {
        link::PwmArgs args;
        if (!readArgs(responder, [&] { args = link::pwmArgsOf(request); })) return;
        const auto held = heldFor(console, args.fan, responder);
        if (!held) return;
        sendFor(
            *held, responder, [args] { return setGearPwm(args.gear, args.pwm); }, args.safe);
      });

  // The two resets take the same arguments and differ only in their verb and the command they
  // build, so one handler body serves both.
  for (const auto& [verb, build] :
       {std::pair<const char*, FanCommand (*)()>{link::kCurveResetVerb, restoreCurve},
        std::pair<const char*, FanCommand (*)()>{link::kResetGearsVerb, restoreGears}}) {
    // The builder is copied into the handler, since the loop's list is gone when a request
    // arrives. It is named anew because C++17 does not let a lambda capture a structured binding
    // directly.
    service.add(QLatin1String(verb),
                [console, build = build](const Request& request, const Responder& responder) {
                  link::SendArgs args;
                  if (!readArgs(responder, [&] { args = link::sendArgsOf(request); })) return;
                  const auto held = heldFor(console, args.fan, responder);
                  if (!held) return;
                  sendFor(*held, responder, build, args.safe);
                });
  }

  service.add(QLatin1String(link::kCurveSetVerb), [console](const Request& request,
                                                            const Responder& responder) {
    link::CurveSetArgs args;
    if (!readArgs(responder, [&] { args = link::curveSetArgsOf(request); })) return;
    const auto held = heldFor(console, args.fan, responder);
    if (!held) return;
    CurveFile curve;
    curve.points = args.points;
    curve.cycleSeconds = args.cycleSeconds;
    curve.pointsPerGroup = args.pointsPerGroup;
    // The curve goes through the page's upload instead of sendFor, as it is not one ready command.
    // The reply has the same form as that of a send.
    detach(answerSend(held->fan, responder, held->page->uploadAsked(std::move(curve), args.safe)));
  });

  service.add(QLatin1String(link::kProfileApplyVerb), [console](const Request& request,
                                                                const Responder& responder) {
    link::ProfileApplyArgs args;
    if (!readArgs(responder, [&] { args = link::profileApplyArgsOf(request); })) {
      return;
    }
    const auto held = heldFor(console, args.fan, responder);
    if (!held) return;
    // Looked up only for the reply: applyProfile takes the name and reports a failed start as a
    // bare 0, while this can tell a missing profile from a broken file.
    if (!profileNamed(console->profiles(), args.name, responder)) return;
    // The page can still have its device while the fan is away, so passing heldFor is not enough
    // to apply now.
    if (held->page->state().waitingForFan) {
      responder.reply(Reply::failure(
          QStringLiteral("the %1 is away: the profile was not applied").arg(fanText(held->fan))));
      return;
    }
    // The apply never sends "GEAR=0," (it would leave the fan without the profile's
    // gear), so the request's `safe` changes nothing, as the window's switch does not.
    const int apply = console->applyProfile(args.name);
    // With 0 no apply was started and no end would be signalled for it, so an ApplyAnswer would go
    // on waiting.
    if (apply == 0) {
      responder.reply(Reply::failure(QStringLiteral("the profile could not be applied")));
      return;
    }
    new ApplyAnswer(console->applier(), apply, held->fan, responder);
  });

  service.add(QLatin1String(link::kProfileSaveVerb), [console](const Request& request,
                                                               const Responder& responder) {
    QJsonObject object;
    if (!readArgs(responder, [&] { object = link::profileSaveArgsOf(request); })) {
      return;
    }
    if (!console) return responder.reply(ending());
    Profile profile;
    try {
      // The object is turned back into JSON text and read by the parser for profile files, so a
      // profile sent by a client meets the same checks as one read from disk. What the parser
      // rejects is the client's error and is refused as bad arguments.
      profile = parseProfileFile(QJsonDocument(object).toJson(), {});
    } catch (const ProfileFileError& e) {
      return responder.reply(link::refusalReply(Refusal::Arguments, e.message()));
    }
    ProfileStore& store = console->profiles();
    // Asked before saving, because afterwards the store would find the profile in either case.
    const bool replaces = store.find(profile.name).has_value();
    try {
      store.save(profile);
    } catch (const ProfileFileError& e) {
      // The arguments were good and the file could not be saved, hence a plain failure instead of
      // a refusal.
      return responder.reply(Reply::failure(e.message()));
    }
    // The path is looked up after the save, when a new profile has its entry in the store.
    responder.reply(
        {true, {}, link::profileFileResult({profile.name, pathOf(store, profile.name), replaces})});
  });

  service.add(QLatin1String(link::kProfileDeleteVerb),
              [console](const Request& request, const Responder& responder) {
                QString name;
                if (!readArgs(responder, [&] { name = link::profileDeleteArgsOf(request); })) {
                  return;
                }
                if (!console) return responder.reply(ending());
                // A broken file of that name is answered with its problem and stays where it is,
                // since only a profile that could be read gets past this check.
                const auto profile = profileNamed(console->profiles(), name, responder);
                if (!profile) return;
                // Taken before the deletion, while the store still lists the file; the reply needs
                // it afterwards.
                const QString path = pathOf(console->profiles(), profile->name);
                try {
                  // Goes through the console rather than straight to the store, so that a deleted
                  // profile also stops being the active one.
                  console->deleteProfile(profile->name);
                } catch (const ProfileFileError& e) {
                  return responder.reply(Reply::failure(e.message()));
                }
                responder.reply({true, {}, link::profileFileResult({profile->name, path, false})});
              });
}

}  // namespace aerolux
