/*
 * Turns telemetry samples into CSV lines and appends them to a file. Each field is escaped and,
 * where needed, quoted before it joins a row; the row then goes into a buffer of pending bytes,
 * and writePending moves that buffer to the file. Bytes leave the buffer only once written, so a
 * later call goes on exactly where a failed one stopped. open() has to come before append(), and
 * close() gives the final verdict on the rows.
 */
#include "telemetry_csv.h"

namespace aerolux {

QString telemetryValueText(const QString& value) {
  QString text = value;
  text.remove(QChar(u'\0'));
  return text;
}

QString isoTimestamp(const QDateTime& at) {
  const int offset = at.offsetFromUtc();
  // The sign is taken off first and written separately, so that it does not show up in both parts:
  // -19800 seconds become 330 minutes, then "-05:30".
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Works in a single pass over the input, so the backslashes it adds are not escaped a second time.
QString csvEscape(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\':
        escaped += QStringLiteral("\\\\");
        break;
      case u'\r':
        escaped += QStringLiteral("\\r");
        break;
      case u'\n':
        escaped += QStringLiteral("\\n");
        break;
      case u'\t':
        escaped += QStringLiteral("\\t");
        break;
      default:
        if (c.unicode() < 0x20) {
          escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

}  // namespace

QByteArray csvField(const QString& text) {
  QByteArray bytes = csvEscape(text).toUtf8();
  // Looking at single bytes is enough: in UTF-8 the bytes of a comma or a quote never occur inside
  // a longer character. For example, a"b becomes "a""b".
  if (!bytes.contains(',') && !bytes.contains('"')) return bytes;
  bytes.replace("\"", "\"\"");
  return '"' + bytes + '"';
}

QString telemetryFrameText(std::span<const uint8_t> frame) {
  QString text;
  text.reserve(qsizetype(frame.size()));
  for (uint8_t byte : frame) {
    // Each byte becomes the character of the same number, so bytes above 0x7F are kept rather than
    // rejected as bad UTF-8.
    if (byte != 0) text += QChar(char16_t(byte));
  }
  return text;
}

namespace {

bool isNumber(const QString& value) {
  bool ok = false;
  telemetryValueText(value).toDouble(&ok);
  return ok;
}

// Whether the texts of all five values read as decimal numbers.
bool valuesAreNumbers(const TelemetrySample& sample) {
  return isNumber(sample.gear) && isNumber(sample.pwm) && isNumber(sample.vbus) &&
         isNumber(sample.vbat) && isNumber(sample.ibat);
}

}  // namespace

QString telemetryRawText(std::span<const uint8_t> frame, const TelemetrySample* sample) {
  // Without a sample there are no values to rely on, so the frame's text is returned, as it is
  // when a value is not a number.
  if (sample && valuesAreNumbers(*sample)) return {};
  return telemetryFrameText(frame);
}

QByteArray telemetryCsvHeader() {
  return QByteArrayLiteral("timestamp,gear,pwm,vbus,vbat,ibat,raw\r\n");
}

QByteArray telemetryCsvRow(const QDateTime& at, const TelemetrySample& sample, const QString& raw) {
  QByteArray row = csvField(isoTimestamp(at));
  for (const QString* value :
       {&sample.gear, &sample.pwm, &sample.vbus, &sample.vbat, &sample.ibat}) {
    row += ',';
    row += csvField(telemetryValueText(*value));
  }
  row += ',';
  row += csvField(raw);
  row += "\r\n";
  return row;
}

// The result of close() is lost here; an owner who must know whether rows were dropped calls
// close() itself first.
TelemetryCsvWriter::~TelemetryCsvWriter() { close(); }

bool TelemetryCsvWriter::open(const QString& path) {
  if (file_.isOpen()) close();
  pending_.clear();
  pendingRows_ = 0;
  rowsWritten_ = 0;
  wholeRowsEnd_ = 0;
  error_.clear();
  file_.setFileName(path);
  // Unbuffered: a row handed to append is in the file (the kernel's cache) when append returns.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    error_ = QStringLiteral("%1: cannot be written (%2)").arg(path, file_.errorString());
    return false;
  }
  pending_ = telemetryCsvHeader();
  // On failure the file stays open and the unwritten rest of the header stays at the front of
  // pending_, ahead of any row.
  if (!writePending()) return false;
  return true;
}

// After a failed write the row is already kept, so appending it again would record it twice. Only
// a writer that is not open refuses a row without keeping it.
bool TelemetryCsvWriter::append(const QDateTime& at, const TelemetrySample& sample,
                                const QString& raw) {
  if (!file_.isOpen()) {
    error_ = QStringLiteral("the recording is not open");
    return false;
  }
  pending_ += telemetryCsvRow(at, sample, raw);
  ++pendingRows_;
  return writePending();
}

bool TelemetryCsvWriter::flush() {
  if (!file_.isOpen()) return pending_.isEmpty();
  return writePending();
}

bool TelemetryCsvWriter::close() {
  if (!file_.isOpen()) return true;
  bool ok = writePending();
  if (!ok) {
    error_ += pendingRows_ == 1 ? QStringLiteral("; 1 row was not written")
                                : QStringLiteral("; %1 rows were not written").arg(pendingRows_);
    // Readers would take a cut row for a whole one with odd values.
    if (file_.size() > wholeRowsEnd_) file_.resize(wholeRowsEnd_);
  }
  file_.close();
  if (file_.error() != QFileDevice::NoError && ok) {
    error_ =
        QStringLiteral("%1: cannot be written (%2)").arg(file_.fileName(), file_.errorString());
    ok = false;
  }
  pending_.clear();
  pendingRows_ = 0;
  return ok;
}

// A write may take only part of the buffer: of 100 bytes with 60 written, 40 stay for the next
// round. The counters move only when the buffer is empty, so if three pending rows stop after the
// second, all three still count as pending.
bool TelemetryCsvWriter::writePending() {
  while (!pending_.isEmpty()) {
    const qint64 written = file_.write(pending_);
    if (written <= 0) {
      error_ =
          QStringLiteral("%1: cannot be written (%2)").arg(file_.fileName(), file_.errorString());
      // The error text is copied before this call, which resets it.
      file_.unsetError();
      return false;
    }
    pending_.remove(0, written);
  }
  wholeRowsEnd_ = file_.pos();
  rowsWritten_ += pendingRows_;
  pendingRows_ = 0;
  return true;
}

}  // namespace aerolux
