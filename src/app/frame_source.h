#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "device_handle.h"
#include "telemetry_frame.h"

namespace aerolux {

class HomeStore;
class TelemetryFeed;

// The frames of the page's fan for whoever needs them besides the page (a profile's check, a
// client of the console socket): the page's own while "Current Data" is on; otherwise one reading
// of its own, shared by everyone who listens and stopped with the last of them, so that the switch
// stays as the user left it. Two readings of one fan at once would each get a part of its reports.
class FrameSource : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(const TelemetryFrame&)>;
  // Why the frames of the listened fan stopped for good; told once.
  using Ended = std::function<void(const QString& why)>;

  // Listens for as long as the token lives.
  class Listening {
   public:
    ~Listening();
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

   private:
    friend class FrameSource;
    Listening(FrameSource* source, int id) : source_(source), id_(id) {}
    QPointer<FrameSource> source_;
    int id_;
  };

  explicit FrameSource(HomeStore* store);
  ~FrameSource() override;

  // Every frame of the fan the page holds now, from the next one on. `ended` hears when there will
  // be no more from it: another device was chosen, the fan went away or its reading failed. The
  // sink and `ended` are never called after the token is gone. With no fan held, `ended` is told at
  // once (in a later loop step).
  std::unique_ptr<Listening> listen(Sink sink, Ended ended = {});

 private:
  struct Listener {
    int id;
    DeviceHandle device;
    Sink sink;
    Ended ended;
  };
  void remove(int id);
  void deliver(const TelemetryFrame& frame, bool fromPage);
  // Follows the page: ends the listeners of a fan it left, reads for them when the page does not.
  void reconcile();
  bool pageReads() const;
  void endAll(const QString& why);
  void stopOwn();

  HomeStore* store_;
  std::vector<Listener> listeners_;
  std::shared_ptr<TelemetryFeed> own_;
  int nextId_ = 0;
};

}  // namespace aerolux
