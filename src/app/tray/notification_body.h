#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace aerolux {

// A notification's body as the desktop's notification server must be handed it to show the text
// as written. Qt passes the body on untouched, and most Linux servers (GNOME, KDE, dunst, Xfce)
// read it as markup: a profile named "Fast & <b>loud</b>", or a device's error text, would be
// rendered or refused. So the body is escaped for a server that says it reads markup, and left as
// it is for one that does not.
// - Linux: the server's capabilities, asked over D-Bus without waiting, again whenever another
//   server takes the name; until the first answer, markup is assumed (every common server reads
//   it).
// - Windows: the notification area shows plain text.
class NotificationBody : public QObject {
  Q_OBJECT

 public:
  explicit NotificationBody(QObject* parent = nullptr);
  ~NotificationBody() override;

  QString forServer(const QString& text) const;

 private:
  void ask();

  struct Bus;
  std::unique_ptr<Bus> bus_;
  bool markup_ = true;
};

}  // namespace aerolux
