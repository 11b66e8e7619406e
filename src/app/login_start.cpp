/*
 * Turns starting at login on and off in the platform's own store: the registry on Windows, a
 * desktop file elsewhere, chosen at compile time. Each branch supplies commandFor, storedCommand,
 * storedOn and store, and the class methods at the end use only these. No state is cached, so a
 * change made outside the program shows at the next query. mend compares the stored command with a
 * freshly built one as plain text, so what store writes must read back unchanged.
 */
#include "login_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

namespace aerolux {
namespace {

// Part of the stored command on both platforms: with another text here, mend finds existing
// entries different and rewrites them.
const QString kBackground = QStringLiteral("--background");

#if defined(_WIN32)

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\"
    "Run");
const QString kValue = QStringLiteral("aerolux");

QString commandFor(const QString& program) {
  return u'"' + QDir::toNativeSeparators(program) + QStringLiteral("\" ") + kBackground;
}

QString storedCommand() {
  return QSettings(kRunKey, QSettings::NativeFormat).value(kValue).toString();
}

// Task Manager marks a disabled entry with a binary value whose first byte is odd (3); enabled
// entries have 2, or no value at all.
bool approved() {
  const QVariant mark = QSettings(kApprovedKey, QSettings::NativeFormat).value(kValue);
  const QByteArray bytes = mark.toByteArray();
  // A missing value gives an empty array, so emptiness is tested before the first byte is read.
  return bytes.isEmpty() || (uchar(bytes.at(0)) & 1) == 0;
}

void store(const QString& program, bool on) {
  QSettings run(kRunKey, QSettings::NativeFormat);
  if (on) {
    run.setValue(kValue, commandFor(program));
    // An entry the user disabled in Task Manager is enabled by turning the setting on here.
    QSettings(kApprovedKey, QSettings::NativeFormat).remove(kValue);
  } else {
    run.remove(kValue);
  }
  run.sync();
  if (run.status() != QSettings::NoError) {
    throw std::runtime_error("the Run key of the registry cannot be written");
  }
}

bool storedOn() { return !storedCommand().isEmpty() && approved(); }

#else

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/aerolux.desktop");
}

// A desktop entry's Exec quotes an argument with spaces or reserved characters, and escapes ",
// `, $ and \ inside the quotes.
QString quoted(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument is quoted too, since without quotes it would vanish from the command line.
  bool plain = !argument.isEmpty();
  for (const QChar c : argument) {
    if (reserved.contains(c)) plain = false;
  }
  if (plain) return argument;
  QString out = QStringLiteral("\"");
  for (const QChar c : argument) {
    // For example, /opt/a $b/fan becomes "/opt/a \$b/fan".
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u'"';
}

QString commandFor(const QString& program) { return quoted(program) + u' ' + kBackground; }

// The keys of the entry's [Desktop Entry] group; QSettings would take the file for an INI file
// and mangle its keys, so it is read here.
QString entryValue(const QString& key) {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      // Other groups may hold keys of the same name, such as an action's own Exec, and these must
      // not match.
      inGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inGroup) continue;
    const qsizetype equals = line.indexOf(u'=');
    // Only the first equals sign splits the line, so Exec=/opt/a=b/fan gives /opt/a=b/fan. The
    // first matching key wins.
    if (equals > 0 && line.left(equals).trimmed() == key) return line.mid(equals + 1).trimmed();
  }
  return {};
}

QString storedCommand() { return entryValue(QStringLiteral("Exec")); }

// Keys that are absent read as empty and match neither switch, so a file without them counts as
// on.
bool storedOn() {
  if (!QFileInfo::exists(entryPath())) return false;
  if (entryValue(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) ==
      0) {
    return false;
  }
  return entryValue(QStringLiteral("X-GNOME-Autostart-enabled"))
             .compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

void store(const QString& program, bool on) {
  const QString path = entryPath();
  if (!on) {
    // An entry that is already gone counts as turned off, not as a failure.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
      throw std::runtime_error(QStringLiteral("%1 cannot be removed").arg(path).toStdString());
    }
    return;
  }
  QDir().mkpath(QFileInfo(path).path());
  const QByteArray text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=aerolux\n"
      "Comment=The Ventaro fan's console, in the tray\n"
      "Exec=" +
      commandFor(program).toUtf8() +
      "\n"
      "Icon=io.github.aerolux.Aerolux\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  // The text replaces the old entry only at commit, so a failed write leaves that entry whole. The
  // file is written anew, which also drops a Hidden=true.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    throw std::runtime_error(
        QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString()).toStdString());
  }
}

#endif

}  // namespace

LoginStart::LoginStart(QString program) : program_(std::move(program)) {}

bool LoginStart::isOn() const { return storedOn(); }

void LoginStart::setOn(bool on) { store(program_, on); }

bool LoginStart::mend() {
  // An entry that is off is left alone, because store would turn it on again.
  if (!isOn() || storedCommand() == commandFor(program_)) return false;
  store(program_, true);
  return true;
}

QString LoginStart::command() const { return storedCommand(); }

}  // namespace aerolux
