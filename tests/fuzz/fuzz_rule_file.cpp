// The rules file reader on any bytes. A file it accepts holds only rules the program would write,
// and writing them out and reading them back gives the same rules, kept fields and all, and the
// same text again; a file it refuses is refused with a message that names the file.

#include <QByteArray>
#include <QString>

#include "fuzz_check.h"
#include "rule_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString name = QStringLiteral("fuzz.json");
  aerolux::RuleList rules;
  try {
    rules = aerolux::parseRuleFile(text, name);
  } catch (const aerolux::RuleFileError& e) {
    FUZZ_CHECK(e.message().startsWith(name + QStringLiteral(": ")));
    FUZZ_CHECK(e.message().size() > name.size() + 2);
    return 0;
  }
  QByteArray written;
  try {
    written = aerolux::ruleFileText(rules);
  } catch (const aerolux::RuleFileError&) {
    FUZZ_CHECK(!"an accepted file holds a rule the program would not write");
  }
  const aerolux::RuleList back = aerolux::parseRuleFile(written, name);
  FUZZ_CHECK(back.rules.size() == rules.rules.size());
  for (qsizetype i = 0; i < back.rules.size(); ++i) {
    FUZZ_CHECK(back.rules[i].profile == rules.rules[i].profile);
    FUZZ_CHECK(back.rules[i].condition == rules.rules[i].condition);
    for (auto field = back.rules[i].otherFields.begin(); field != back.rules[i].otherFields.end();
         ++field) {
      FUZZ_CHECK(rules.rules[i].otherFields.value(field.key()) == field.value());
    }
  }
  FUZZ_CHECK(aerolux::ruleFileText(back) == written);
  return 0;
}
