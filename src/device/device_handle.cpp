/*
 * Opens, writes to and closes a hidapi device through the DeviceCore that copies of a handle
 * share. A non-null handle in the core is what counts as open: open() sets it only once
 * non-blocking mode is on, and writeReport() and close() throw without it. Listeners run inside
 * open() and close(), after that state has changed. Failures reach the caller through the returned
 * task.
 */
#include "device_handle.h"

#include <cerrno>

#include "access_help.h"
#include "device_errors.h"
#include "hid_failure_text.h"
#include "hid_library.h"

namespace aerolux {

bool stillListed(const DeviceCore& device) {
  hid_device_info* list = nullptr;
  try {
    // To hidapi, product id 0 matches every product of the vendor.
    list = device.library->enumerate(device.info.vendor_id, 0);
  } catch (const DeviceError&) {
    return true;
  }
  bool listed = false;
  // `list` stays at the head, since the whole enumeration is freed from there.
  for (hid_device_info* entry = list; entry && !listed; entry = entry->next) {
    listed = entry->path && device.info.path == entry->path;
  }
  if (list) {
    try {
      device.library->freeEnumeration(list);
    } catch (const DeviceError&) {
      // A library with hid_enumerate but no hid_free_enumeration is not hidapi; the answer stands.
    }
  }
  return listed;
}

DeviceHandle::DeviceHandle(DeviceInfo info, std::shared_ptr<HidLibrary> library)
    : d_(std::make_shared<DeviceCore>()) {
  d_->info = std::move(info);
  d_->library = std::move(library);
}

const DeviceInfo& DeviceHandle::info() const {
  static const DeviceInfo empty;
  return d_ ? d_->info : empty;
}

bool DeviceHandle::isOpen() const { return d_ && d_->handle; }

bool operator==(const DeviceHandle& a, const DeviceHandle& b) {
  // Also makes two null handles equal; a null one never equals a non-null one.
  if (a.d_ == b.d_) return true;
  if (!a.d_ || !b.d_) return false;
  return a.d_->info.path == b.d_->info.path;
}

void DeviceHandle::addOpenListener(std::function<void()> listener) {
  if (d_) d_->openListeners.push_back(std::move(listener));
}

void DeviceHandle::addCloseListener(std::function<void()> listener) {
  if (d_) d_->closeListeners.push_back(std::move(listener));
}

QCoro::Task<> DeviceHandle::open() {
  // This copy keeps the core alive even if a listener drops the DeviceHandle the call was made on.
  const auto d = d_;
  if (!d) throw DeviceNotOpenError();
  if (d->handle) throw DeviceStateError(QStringLiteral("Device is already open."));
  HidLibrary& lib = *d->library;
  const QByteArray path = d->info.path;  // QByteArray keeps a terminating zero
  // Cleared so that a value left by an earlier call is not taken for the cause of this failure.
  errno = 0;
  hid_device* handle = lib.openPath(path.constData());
  if (!handle) {
    // Read before anything else can change it.
    const int openErrno = errno;
    const QString why = lib.errorText(nullptr);
    const OpenFailureKind kind = classifyOpenFailure(path, openErrno, why);
    throw DeviceOpenError(openFailureMessage(kind, d->info.product_string, path, why), kind);
  }
  if (lib.setNonblocking(handle, 1) == -1) {
    const QString why = lib.errorText(handle);
    // A blocking handle would freeze the loop on its first read, and a held handle that is not
    // counted as open would let hidapi be shut down under it: give it back at once.
    lib.close(handle);
    throwHidFailure(HidOperation::SetNonblocking, QStringLiteral("Failed to set non blocking mode"),
                    why);
  }
  d->handle = handle;
  // Iterates over a copy, because a listener that adds another would invalidate the loop's
  // iterators; the added one first runs at the next open.
  const auto listeners = d->openListeners;
  for (const auto& listener : listeners) listener();
  co_return;
}

QCoro::Task<> DeviceHandle::writeReport(const QByteArray& bytes) {
  const auto d = d_;
  if (!d || !d->handle) throw DeviceNotOpenError();
  QByteArray report;
  report.reserve(bytes.size() + 1);
  // hidapi expects the report number first, so 12 bytes go out as 13, and the error text counts 13
  // too.
  report.append('\0');
  report.append(bytes);
  const int written = d->library->write(
      d->handle, reinterpret_cast<const unsigned char*>(report.constData()), size_t(report.size()));
  if (written == -1) {
    throwHidFailure(HidOperation::Write,
                    QStringLiteral("Failed to write %1 bytes").arg(report.size()),
                    d->library->errorText(d->handle), [d] { return stillListed(*d); });
  }
  co_return;
}

QCoro::Task<> DeviceHandle::close() {
  const auto d = d_;
  if (!d || !d->handle) throw DeviceNotOpenError();
  d->library->close(d->handle);
  // Cleared before the listeners run, so they already see the device as closed.
  d->handle = nullptr;
  const auto listeners = d->closeListeners;
  for (const auto& listener : listeners) listener();
  co_return;
}

ByteStream DeviceHandle::byteStream() const { return ByteStream(d_); }

}  // namespace aerolux
