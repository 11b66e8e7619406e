#pragma once

#include <QFrame>

class QLabel;

namespace aerolux {

class DecorationIcon;

// A message in place of what cannot be shown: a page without live data and why, a dialog whose
// scan found nothing, a page waiting for its fan. One element for all of them, so that they look
// and read alike: to assistive technology a label named "Error" or "Status" and described by the
// message text. Hidden while it has no message.
class StatusMessage : public QFrame {
  Q_OBJECT

 public:
  enum class Kind {
    Status,  // something the user waits for or should know; nothing failed
    Error,   // something failed; the text says what and, where it can, what to do
  };

  explicit StatusMessage(QWidget* parent = nullptr);

  void setMessage(const QString& message, Kind kind);
  void clearMessage();

  bool hasMessage() const { return !message_.isEmpty(); }
  const QString& message() const { return message_; }
  Kind kind() const { return kind_; }

 private:
  DecorationIcon* icon_;
  QLabel* text_;
  QString message_;
  Kind kind_ = Kind::Status;
};

}  // namespace aerolux
