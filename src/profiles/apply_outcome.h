#pragma once

#include <QMetaType>
#include <QString>

namespace aerolux {

// How an apply of a profile ended: the one record that the window, the tray and aeroluxctl tell.
struct ApplyOutcome {
  enum class End {
    Applied,   // every command was written and telemetry shows the profile
    Failed,    // a command could not be written: `command` and `reason` say which and why
    NotShown,  // every command was written, but telemetry did not show the profile in time
    // Another apply started, or a change by hand was made (`reason` says so, "a change by hand"):
    // this one stopped between two of its units, and the newer choice is what the fan runs.
    Superseded,
    Left,  // the page left the fan (another device was chosen) before the apply ended
  };
  End end = End::Applied;
  QString command;  // the failed command's text ("GSET2=45,"), or the upload's outcome
  QString reason;
  friend bool operator==(const ApplyOutcome&, const ApplyOutcome&) = default;
};

// The outcome as the window's message line and the tray's notification say it:
// "Profile "Night" applied.", "Profile "Night" was not applied: GSET2=45, failed: ...".
QString applyOutcomeSentence(const QString& profile, const ApplyOutcome& outcome);

}  // namespace aerolux

Q_DECLARE_METATYPE(aerolux::ApplyOutcome)
