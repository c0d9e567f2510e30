// Names for files that the app writes from names it did not choose itself
// (attached files, document names): one plain file name that any file system
// we hand it to accepts, never a path.
#pragma once

#include <string>
#include <string_view>

namespace velmo::files {

// The part after the last slash or backslash, with control characters and
// "*/:<>?\| replaced by '_', white space trimmed, trailing dots and blanks
// dropped, reserved device names (CON, PRN, AUX, NUL, COM1-4, LPT1-3 before
// the first dot, in any case) prefixed with "attachment-" and their dots made
// '_', and at most 180 characters. Never empty: "attachment-" stands for a
// name with nothing left. Malformed UTF-8 reads as U+FFFD.
std::string safe_file_name(std::string_view name);

}  // namespace velmo::files
