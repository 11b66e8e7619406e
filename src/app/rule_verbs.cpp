/*
 * Answers rule status requests on the console's service: arguments are refused first, then the
 * console's rule runner supplies the JSON.
 */
#include "rule_verbs.h"

#include <QPointer>

#include "console.h"
#include "console_service.h"
#include "link_verbs.h"
#include "rule_runner.h"

namespace aerolux {

void serveRuleVerbs(ConsoleService& service, Console& consoleRef) {
  // The handler may run after the console is destroyed; this pointer then reads null and the
  // request gets a failure reply.
  const QPointer<Console> console(&consoleRef);
  service.add(QLatin1String(link::kRuleStatusVerb), [console](const link::Request& request,
                                                              const link::Responder& responder) {
    try {
      link::checkNoArgs(request);
    } catch (const link::MessageError& error) {
      return responder.reply(link::refusalReply(link::Refusal::Arguments, error.message()));
    }
    if (!console) {
      return responder.reply(link::Reply::failure(QStringLiteral("the console is ending")));
    }
    responder.reply({true, {}, console->rules().status()});
  });
}

}  // namespace aerolux
