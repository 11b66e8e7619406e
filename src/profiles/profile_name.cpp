#include "profile_name.h"

#include <QList>
#include <QStringList>
#include <QStringView>

namespace aerolux {
namespace {

// Some file systems limit a name to 255 bytes; the rest is room for ".json" and a save file's
// temporary suffix.
constexpr qsizetype kMaxFileNameBytes = 200;

QString folded(const QString& name) {
  return profileName(name).normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

bool keptAsItIs(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ') {
    return true;
  }
  // Letters and digits of other scripts are kept: every file system of both platforms takes them.
  return c > 0x7f && QChar::isLetterOrNumber(c);
}

QString percentBytes(const QString& text) {
  QString out;
  for (const char byte : text.toUtf8()) {
    out += u'%' + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
  }
  return out;
}

bool isReservedOnWindows(const QString& stem) {
  static const QStringList reserved = [] {
    QStringList names{QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                      QStringLiteral("nul")};
    for (const QString& device : {QStringLiteral("com"), QStringLiteral("lpt")}) {
      for (const QString& digit :
           QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", QStringLiteral("\u00b9"),
                       QStringLiteral("\u00b2"), QStringLiteral("\u00b3")}) {
        names << device + digit;
      }
    }
    return names;
  }();
  return reserved.contains(stem);
}

QString encodedStem(const QString& name) {
  const QString text = folded(name);
  QString stem;
  for (const char32_t c : QStringView(text).toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    stem += keptAsItIs(c) ? one : percentBytes(one);
  }
  // Windows opens the device, not a file, for CON and its kin whatever the extension; the first
  // letter written as %XX makes the name a file's.
  if (isReservedOnWindows(stem)) stem = percentBytes(stem.left(1)) + stem.mid(1);
  return stem;
}

}  // namespace

QString profileName(const QString& name) { return name.trimmed(); }

QString profileNameProblem(const QString& name) {
  const QString trimmed = profileName(name);
  if (trimmed.isEmpty()) return QStringLiteral("a profile needs a name");
  if (!QStringView(trimmed).isValidUtf16()) {
    return QStringLiteral("a profile name must be valid text");
  }
  const QList<uint> characters = trimmed.toUcs4();
  if (characters.size() > kMaxProfileNameLength) {
    return QStringLiteral("a profile name has at most %1 characters").arg(kMaxProfileNameLength);
  }
  for (const uint c : characters) {
    if (isControl(c)) return QStringLiteral("a profile name cannot hold control characters");
  }
  if (profileFileName(trimmed).toUtf8().size() > kMaxFileNameBytes) {
    return QStringLiteral("a profile name of so many special characters cannot name a file");
  }
  return {};
}

bool sameProfileName(const QString& a, const QString& b) { return folded(a) == folded(b); }

QString profileFileName(const QString& name) { return encodedStem(name) + QStringLiteral(".json"); }

}  // namespace aerolux
