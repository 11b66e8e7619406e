#pragma once

#include <QString>
#include <stdexcept>

namespace aerolux {

// Base of every failure the device layer reports. The message is kept as a QString so that
// hidapi's wide error texts survive unchanged; what() gives the same text in UTF-8.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A failure that hidapi reported (or the library could not be used at all).
class HidError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

// Misuse of a device handle: opening an open device, using a closed one.
class DeviceStateError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

}  // namespace aerolux
