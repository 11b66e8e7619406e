#include "discovery.h"

#include <QPointer>

#include "byte_stream.h"
#include "hid_access.h"
#include "hid_data_comm.h"
#include "meter_answer.h"
#include "report_framing.h"
#include "telemetry_frame.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

const QString kFanProduct = QStringLiteral("Ventaro");
const QString kMeterMark = QStringLiteral("MAVEK");

QByteArray toBytes(const HidDataComm::Frame& frame) {
  return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

template <typename List>
void removePath(List& list, const QByteArray& path) {
  list.removeIf([&](const auto& item) {
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, DeviceHandle>) {
      return item.path() == path;
    } else {
      return item.device.path() == path;
    }
  });
}

}  // namespace

bool isFanProduct(const QString& product) { return product == kFanProduct; }
bool isMeterProduct(const QString& product) { return product.contains(kMeterMark); }

bool DeviceEntry::isFan() const { return isFanProduct(device.productString()); }

// The identification of one device: its own handle, its own subscription, and for a meter the two
// queries a second after the open. It ends when identified, when its open fails (nothing else is
// tried: no subscription, no queries) or after its time limit.
class IdentifyAttempt : public QObject {
 public:
  IdentifyAttempt(Discovery* owner, DeviceHandle device)
      : owner_(owner), device_(std::move(device)) {
    // The one-second wait is the meters' own; the limit is what makes an answer count as too
    // late. Neither may end early.
    connect(&queryTimer_, &SteadyTimer::timeout, this, [this] { sendQueries(); });
    connect(&limitTimer_, &SteadyTimer::timeout, this, [this] { owner_->gaveUp(this); });
  }

  void start() {
    limitTimer_.start(std::chrono::milliseconds(Discovery::kAttemptLimitMs));
    detach(openThenIdentify(QPointer<IdentifyAttempt>(this), device_.open()));
  }

  // Stops everything this attempt holds; the handle is closed if the open got that far.
  void end() {
    ended_ = true;
    queryTimer_.stop();
    limitTimer_.stop();
    if (subscription_) subscription_->cancel();
    if (device_.isOpen()) detach(device_.close());
  }

  const DeviceHandle& device() const { return device_; }

 private:
  static QCoro::Task<> openThenIdentify(QPointer<IdentifyAttempt> self, QCoro::Task<> opening) {
    std::exception_ptr failure;
    try {
      co_await std::move(opening);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self || self->ended_) co_return;
    if (failure) {
      self->owner_->openFailed(self, describeOpenFailure(failure));
    } else {
      self->opened();
    }
  }

  void opened() {
    // The reader starts in a later loop step, so nothing the device sends after the open is lost.
    StreamCallbacks callbacks;
    callbacks.onByte = [this](uint8_t b) { onByte(b); };
    callbacks.onError = [self = QPointer<IdentifyAttempt>(this)](std::exception_ptr error) {
      // Windows opens a device that another program holds, and refuses its first read: it is
      // listed as a device that cannot be opened, with why.
      const OpenFailure failure = describeOpenFailure(error);
      if (self && !self->ended_ && failure.needsAccessHelp()) {
        self->owner_->openFailed(self, failure);
      } else {
        reportUnhandledError(error);
      }
    };
    subscription_ = device_.byteStream().subscribe(std::move(callbacks));
    const QString product = device_.productString();
    if (!isMeterProduct(product) || isFanProduct(product)) return;
    fwQuery_ = toBytes(HidDataComm::fwReport);
    const QString last = product.split(u'.').last();
    snQuery_ = toBytes(last.startsWith(u'A') ? HidDataComm::snReportTypeA : HidDataComm::snReport);
    queryTimer_.start(std::chrono::milliseconds(Discovery::kMeterQueryDelayMs));
  }

  void sendQueries() {
    // Both are sent whatever the first one's outcome; neither is retried within the attempt.
    const bool kept = owner_->openFailures_ == Discovery::OpenFailures::Kept;
    detach(sendQuery(QPointer<IdentifyAttempt>(this), kept, device_.writeReport(fwQuery_)));
    detach(sendQuery(QPointer<IdentifyAttempt>(this), kept, device_.writeReport(snQuery_)));
  }

  // A meter cannot answer a query that was not written. Where failures are kept for the owner,
  // the attempt ends at once with that cause, which names the device; elsewhere the failure is
  // reported.
  static QCoro::Task<> sendQuery(QPointer<IdentifyAttempt> self, bool kept, QCoro::Task<> writing) {
    try {
      co_await std::move(writing);
    } catch (...) {
      if (!kept) throw;
      if (self && !self->ended_)
        self->owner_->gaveUp(self, describeError(std::current_exception()));
    }
  }

  void onByte(uint8_t byte) {
    const auto frame = framer_.add(byte);
    if (!frame) return;
    const QString product = device_.productString();
    if (isFanProduct(product)) {
      const QString serial = telemetrySerial(*frame);
      if (serial.size() == 6) owner_->complete(this, DeviceEntry{device_, serial, std::nullopt});
    } else if (isMeterProduct(product)) {
      if (const auto answer = decodeMeterAnswer(*frame)) {
        (answer->kind == MeterAnswer::Kind::Firmware ? fw_ : sn_) = answer->text;
      }
      if (!sn_.isEmpty() && !fw_.isEmpty()) owner_->complete(this, DeviceEntry{device_, sn_, fw_});
    }
  }

  Discovery* owner_;
  DeviceHandle device_;
  ReportFramer framer_;
  QString sn_;
  QString fw_;
  QByteArray fwQuery_;
  QByteArray snQuery_;
  std::shared_ptr<Subscription> subscription_;
  SteadyTimer queryTimer_;
  SteadyTimer limitTimer_;
  bool ended_ = false;
};

Discovery::Discovery(QObject* parent, Scanning scanning, OpenFailures openFailures)
    : QObject(parent), openFailures_(openFailures) {
  connect(&scanTimer_, &SteadyTimer::timeout, this, &Discovery::periodicScan);
  if (scanning == Scanning::Periodic) scanTimer_.start(kScanPeriod);
}

Discovery::~Discovery() {
  scanTimer_.stop();
  for (const auto& attempt : std::as_const(attempts_)) attempt->end();
  attempts_.clear();
}

bool Discovery::isListed(const DeviceHandle& device) const {
  for (const auto& entry : entries_) {
    if (entry.device == device) return true;
  }
  return false;
}

void Discovery::periodicScan() {
  scanTimer_.start(kScanPeriod);
  detach(runScan(true));
}

QCoro::Task<> Discovery::scanNow() {
  if (scanTimer_.isActive()) scanTimer_.start(kScanPeriod);  // the next one a full period from now
  co_await runScan(false);
}

QCoro::Task<> Discovery::runScan(bool reportFailure) {
  QPointer<Discovery> self(this);
  ++scansRunning_;
  QList<DeviceHandle> devices;
  try {
    devices = co_await listDevices();
  } catch (...) {
    if (!self) throw;
    --scansRunning_;
    ++completedScans_;
    const QString message = describeError(std::current_exception());
    scanError_ = message;
    emit changed();
    checkSettled();
    if (!reportFailure) throw;
    // The same failure at every scan would say nothing new.
    if (!reportedScanErrors_.contains(message)) {
      reportedScanErrors_.insert(message);
      reportUnhandledError(message);
    }
    co_return;
  }
  if (!self) co_return;
  ++completedScans_;
  scanError_.reset();
  listed_ = devices;

  auto gone = [&](const DeviceHandle& device) { return !devices.contains(device); };
  entries_.removeIf([&](const DeviceEntry& entry) { return gone(entry.device); });
  unopened_.removeIf([&](const UnopenedDevice& u) { return gone(u.device); });
  unidentified_.removeIf(gone);
  foundKnown_ = std::any_of(devices.begin(), devices.end(), [](const DeviceHandle& d) {
    return isFanProduct(d.productString()) || isMeterProduct(d.productString());
  });
  emit changed();

  for (const DeviceHandle& device : devices) {
    if (isListed(device) || attempts_.contains(device.path())) continue;
    startAttempt(device);
  }
  // Only now: an open that fails at once ends its attempt inside startAttempt, which must not
  // look like the end of the scan's work while further attempts are still to start.
  --scansRunning_;
  checkSettled();
}

QCoro::Task<> Discovery::untilSettled() {
  QPointer<Discovery> self(this);
  while (self && !isSettled()) {
    RunWait settledNow;
    connect(this, &Discovery::settled, &settledNow, &RunWait::wake);
    connect(this, &QObject::destroyed, &settledNow, &RunWait::wake);
    co_await settledNow;
  }
}

void Discovery::startAttempt(const DeviceHandle& device) {
  auto attempt = std::make_shared<IdentifyAttempt>(this, device);
  attempts_.insert(device.path(), attempt);
  attempt->start();
}

void Discovery::retire(IdentifyAttempt* attempt) {
  const QByteArray path = attempt->device().path();
  auto it = attempts_.find(path);
  if (it == attempts_.end() || it->get() != attempt) return;
  std::shared_ptr<IdentifyAttempt> keep = it.value();
  attempts_.erase(it);
  attempt->end();
  QMetaObject::invokeMethod(
      this, [keep] {}, Qt::QueuedConnection);
}

void Discovery::complete(IdentifyAttempt* attempt, DeviceEntry entry) {
  retire(attempt);
  removePath(unidentified_, entry.device.path());
  removePath(unopened_, entry.device.path());
  whyUnidentified_.remove(entry.device.path());
  // hidraw may list one interface twice under one path; a path is listed once.
  if (!isListed(entry.device)) entries_.append(std::move(entry));
  emit changed();
  checkSettled();
}

void Discovery::openFailed(IdentifyAttempt* attempt, const OpenFailure& failure) {
  const DeviceHandle device = attempt->device();
  retire(attempt);
  bool known = false;
  bool same = false;
  for (UnopenedDevice& u : unopened_) {
    if (u.device == device) {
      same = u.failure.kind == failure.kind && u.failure.message == failure.message;
      u = UnopenedDevice{device, failure};
      known = true;
    }
  }
  if (!known) unopened_.append(UnopenedDevice{device, failure});
  // Once per device while the discovery lives; later scans retry quietly.
  if (openFailures_ == OpenFailures::Reported && !reportedUnopened_.contains(device.path())) {
    reportedUnopened_.insert(device.path());
    reportUnhandledError(failure.message);
  }
  // The same failure again at a later scan changes nothing that is shown.
  if (!same) emit changed();
  checkSettled();
}

void Discovery::gaveUp(IdentifyAttempt* attempt, const QString& why) {
  const DeviceHandle device = attempt->device();
  retire(attempt);
  removePath(unopened_, device.path());
  if (!unidentified_.contains(device)) unidentified_.append(device);
  if (why.isEmpty()) {
    whyUnidentified_.remove(device.path());
  } else {
    whyUnidentified_.insert(device.path(), why);
  }
  emit changed();
  checkSettled();
}

void Discovery::checkSettled() {
  if (isSettled()) emit settled();
}

}  // namespace aerolux
