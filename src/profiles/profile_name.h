#pragma once

#include <QString>

namespace aerolux {

inline constexpr int kMaxProfileNameLength = 64;

// Why `name` cannot name a profile ("a profile needs a name", ...), or nothing when it can. A
// name is trimmed of surrounding white space before use; see profileName().
QString profileNameProblem(const QString& name);
// The name as a profile keeps it: trimmed.
QString profileName(const QString& name);

// Whether two names are one profile: names that differ only in case are the same profile on
// every platform, whatever the file system makes of case.
bool sameProfileName(const QString& a, const QString& b);

// The file name a profile of this name is kept in ("night.json"): folded to one case, with every
// character that some file system would refuse or read specially written as %XX of its UTF-8
// bytes, so that no name can reach outside the folder (/, \, ..), hold a control character, or
// be one of Windows' reserved device names (CON, NUL, COM1, ...). Names that are one profile
// give the same file name, and different profiles different ones.
QString profileFileName(const QString& name);

}  // namespace aerolux
