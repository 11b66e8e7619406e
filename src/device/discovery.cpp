#include "discovery.h"

#include <QPointer>

#include "byte_stream.h"
#include "hid_access.h"
#include "hid_data_comm.h"
#include "telemetry_frame.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

const QString kFanProduct = QStringLiteral("Ventaro");
const QString kMeterMark = QStringLiteral("MAVEK");

bool isMeterProduct(const QString& product) { return product.contains(kMeterMark); }

QByteArray toBytes(const HidDataComm::Frame& frame) {
  return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

}  // namespace

bool DeviceEntry::isFan() const { return device.productString() == kFanProduct; }

// The identification of one device: its own subscription, its own handle, and for a meter the two
// queries a second after the open.
class IdentifyAttempt : public QObject {
 public:
  IdentifyAttempt(Discovery* owner, DeviceHandle device)
      : owner_(owner), device_(std::move(device)) {
    frame_.reserve(64);
    queryTimer_.setSingleShot(true);
    connect(&queryTimer_, &QTimer::timeout, this, [this] { sendQueries(); });
  }

  void start() {
    subscription_ = device_.byteStream().subscribe([this](uint8_t b) { onByte(b); });
    detach(device_.open());
    const QString product = device_.productString();
    if (product == kFanProduct) return;
    if (isMeterProduct(product)) {
      fwQuery_ = toBytes(HidDataComm::fwReport);
      const QString last = product.split(u'.').last();
      snQuery_ =
          toBytes(last.startsWith(u'A') ? HidDataComm::snReportTypeA : HidDataComm::snReport);
      queryTimer_.start(Discovery::kMeterQueryDelayMs);
    }
  }

  // Stops everything this attempt holds; the handle is closed if the open got that far.
  void end() {
    queryTimer_.stop();
    if (subscription_) subscription_->cancel();
    if (device_.isOpen()) detach(device_.close());
  }

 private:
  void sendQueries() {
    // Both are sent whatever the first one's outcome; neither is retried within the attempt.
    detach(device_.writeReport(fwQuery_));
    detach(device_.writeReport(snQuery_));
  }

  void onByte(uint8_t byte) {
    frame_.push_back(byte);
    if (frame_.size() != 64) return;
    const std::vector<uint8_t> frame = std::move(frame_);
    frame_.clear();
    const QString product = device_.productString();
    if (product == kFanProduct) {
      const QString serial = telemetrySerial(frame);
      if (serial.size() == 6) owner_->complete(this, DeviceEntry{device_, serial, std::nullopt});
    } else if (isMeterProduct(product)) {
      if (frame[8] == HidDataComm::kAnswerMark) {
        if (frame[9] == HidDataComm::kFirmwareAnswer) {
          fw_ = QString::fromStdString(HidDataComm::firmwareText(frame[10]));
        } else if (frame[9] == HidDataComm::kSerialAnswer) {
          sn_ = QString::fromStdString(
              HidDataComm::serialText(std::span<const uint8_t, 6>(frame.data() + 10, 6)));
        }
      }
      if (!sn_.isEmpty() && !fw_.isEmpty()) owner_->complete(this, DeviceEntry{device_, sn_, fw_});
    }
  }

 public:
  const DeviceHandle& device() const { return device_; }

 private:
  Discovery* owner_;
  DeviceHandle device_;
  std::vector<uint8_t> frame_;
  QString sn_;
  QString fw_;
  QByteArray fwQuery_;
  QByteArray snQuery_;
  std::shared_ptr<Subscription> subscription_;
  QTimer queryTimer_;
};

Discovery::Discovery(QObject* parent) : QObject(parent) {
  scanTimer_.setInterval(kScanPeriodMs);
  connect(&scanTimer_, &QTimer::timeout, this, &Discovery::scan);
  scanTimer_.start();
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

void Discovery::scan() { detach(runScan()); }

QCoro::Task<> Discovery::runScan() {
  QPointer<Discovery> self(this);
  const QList<DeviceHandle> devices = co_await listDevices();
  if (!self) co_return;

  entries_.removeIf([&](const DeviceEntry& entry) { return !devices.contains(entry.device); });
  // Attempts for devices that are gone, or that did not finish within a scan period, end here.
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    it.value()->end();
    it = attempts_.erase(it);
  }
  emit changed();

  for (const DeviceHandle& device : devices) {
    if (isListed(device) || attempts_.contains(device.path())) continue;
    startAttempt(device);
  }
}

void Discovery::startAttempt(const DeviceHandle& device) {
  auto attempt = std::make_shared<IdentifyAttempt>(this, device);
  attempts_.insert(device.path(), attempt);
  attempt->start();
}

void Discovery::complete(IdentifyAttempt* attempt, DeviceEntry entry) {
  const QByteArray path = attempt->device().path();
  auto keep = attempts_.take(path);  // the attempt may be running its own byte callback
  attempt->end();
  // hidraw may list one interface twice under one path; a path is listed once.
  if (!isListed(entry.device)) entries_.append(std::move(entry));
  emit changed();
  // This runs inside the attempt's own byte callback: let the attempt go at the next loop step.
  QMetaObject::invokeMethod(
      this, [keep] {}, Qt::QueuedConnection);
}

}  // namespace aerolux
