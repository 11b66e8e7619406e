#include "send_queue.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace aerolux {

SendQueue::Turn::~Turn() {
  if (!queue_) return;
  ++queue_->serving_;
  emit queue_->advanced();
}

QCoro::Task<std::unique_ptr<SendQueue::Turn>> SendQueue::turn() {
  const quint64 ticket = next_++;
  QPointer<SendQueue> self(this);
  while (self && self->serving_ != ticket) co_await qCoro(self.data(), &SendQueue::advanced);
  co_return std::unique_ptr<Turn>(new Turn(self.data()));
}

}  // namespace aerolux
