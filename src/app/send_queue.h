#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

namespace aerolux {

// The page's sends in one line: the window's controls, a profile's units and the requests of
// aeroluxctl through the console each wait for every send asked for before them to end, so that
// the fan gets whole commands in the order they were asked for (two sends waiting at once would
// depend on which timer fires first, which Windows does not keep in order).
class SendQueue : public QObject {
  Q_OBJECT

 public:
  // Holds the queue's turn until it goes.
  class Turn {
   public:
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    friend class SendQueue;
    explicit Turn(SendQueue* queue) : queue_(queue) {}
    QPointer<SendQueue> queue_;
  };

  using QObject::QObject;

  // Completes once every turn asked for before this one has gone. The place in the line is taken
  // inside the call.
  QCoro::Task<std::unique_ptr<Turn>> turn();
  // Turns given out and not gone, and turns waiting.
  int length() const { return int(next_ - serving_); }

 signals:
  void advanced();

 private:
  quint64 next_ = 0;
  quint64 serving_ = 0;
};

}  // namespace aerolux
