/*
 * Turns an ended apply into one sentence for the user, chosen by how it ended, with the profile's
 * name and, where that ending uses them, the command and the reason filled in.
 */
#include "apply_outcome.h"

namespace aerolux {

QString applyOutcomeSentence(const QString& profile, const ApplyOutcome& outcome) {
  switch (outcome.end) {
    case ApplyOutcome::End::Applied:
      return QStringLiteral("Profile \"%1\" applied.").arg(profile);
    // One arg() call fills all three places in a single pass, so a "%2" inside a profile's name
    // stays plain text.
    case ApplyOutcome::End::Failed:
      return QStringLiteral("Profile \"%1\" was not applied: %2 failed: %3")
          .arg(profile, outcome.command, outcome.reason);
    case ApplyOutcome::End::NotShown:
      return QStringLiteral("Profile \"%1\" was not applied: %2").arg(profile, outcome.reason);
    case ApplyOutcome::End::Superseded:
      if (!outcome.reason.isEmpty()) {
        return QStringLiteral("Profile \"%1\" was stopped by %2.").arg(profile, outcome.reason);
      }
      return QStringLiteral("Profile \"%1\" gave way to another profile.").arg(profile);
    case ApplyOutcome::End::Left:
      return QStringLiteral("Profile \"%1\" was not applied: another device was chosen.")
          .arg(profile);
  }
  return {};
}

}  // namespace aerolux
