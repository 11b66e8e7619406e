// The curve file reader on any bytes. A file it accepts holds a curve in range, and writing that
// curve out and reading it back gives the same curve, with every other field that was written
// back as it was read, and the text written again the same; a file it refuses is refused with a
// message that names the file.

#include <QByteArray>
#include <QString>

#include "curve_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString name = QStringLiteral("fuzz.json");
  aerolux::CurveFile curve;
  try {
    curve = aerolux::parseCurveFile(text, name);
  } catch (const aerolux::CurveFileError& e) {
    FUZZ_CHECK(e.message().startsWith(name + QStringLiteral(": ")));
    FUZZ_CHECK(e.message().size() > name.size() + 2);
    return 0;
  }
  try {
    aerolux::checkCurve(curve);
  } catch (const aerolux::CurveFileError&) {
    FUZZ_CHECK(!"an accepted file holds a curve out of range");
  }
  const QByteArray written = aerolux::curveFileText(curve);
  const aerolux::CurveFile back = aerolux::parseCurveFile(written, name);
  FUZZ_CHECK(back.points == curve.points && back.cycleSeconds == curve.cycleSeconds &&
             back.pointsPerGroup == curve.pointsPerGroup);
  for (auto field = back.otherFields.begin(); field != back.otherFields.end(); ++field) {
    FUZZ_CHECK(curve.otherFields.value(field.key()) == field.value());
  }
  FUZZ_CHECK(aerolux::curveFileText(back) == written);
  return 0;
}
