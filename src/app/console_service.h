#pragma once

#include <QObject>
#include <QString>
#include <map>

#include "link_server.h"

namespace aerolux {

class Console;

// What the console answers on its socket: one handler per verb, which the parts of the console
// add as they are made (a later start, the verbs of aeroluxctl, the rules). A verb without a
// handler is answered as unknown, so that the asking program knows to do without the console.
class ConsoleService : public QObject {
  Q_OBJECT

 public:
  using Handler = link::LinkServer::Handler;

  explicit ConsoleService(link::LinkServer& server, QObject* parent = nullptr);
  ~ConsoleService() override;

  // Adds the verb, or replaces its handler.
  void add(const QString& verb, Handler handler);
  bool has(const QString& verb) const { return handlers_.count(verb) > 0; }

 private:
  void dispatch(const link::Request& request, const link::Responder& responder) const;

  std::map<QString, Handler> handlers_;
};

// The verbs of aeroluxctl (docs/console-socket.md), carried out by `console` through its window's
// own send path, its profiles and its frames. `console` outlives nothing: a request that comes
// once it is gone is told the console is ending.
void serveFanVerbs(ConsoleService& service, Console& console);

}  // namespace aerolux
