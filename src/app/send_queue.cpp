#include "send_queue.h"

#include <QPointer>

#include "steady_wait.h"

namespace aerolux {

SendQueue::Turn::~Turn() {
  if (!queue_) return;
  ++queue_->serving_;
  emit queue_->advanced();
}

QCoro::Task<std::unique_ptr<SendQueue::Turn>> SendQueue::turn() {
  const quint64 ticket = next_++;
  QPointer<SendQueue> self(this);
  // A RunWait, so that a send still in line when the run ends unwinds instead of staying suspended.
  while (self && self->serving_ != ticket) {
    RunWait advanced;
    connect(self.data(), &SendQueue::advanced, &advanced, &RunWait::wake);
    connect(self.data(), &QObject::destroyed, &advanced, &RunWait::wake);
    co_await advanced;
  }
  co_return std::unique_ptr<Turn>(new Turn(self.data()));
}

}  // namespace aerolux
