// E-mailing a copy of an open document: the copy's file name and subject
// made from the name the page gives, and the folder the copies go to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrane::shell {

struct MailCopyName {
  std::string subject;    // the name with \ / : * ? " < > | made '_'
  // The subject, with ".pdf" added unless it ends so in any case; cut before
  // that ending to at most kMostCopyNameBytes, on a character's boundary.
  std::string file_name;
};

// The system takes names of up to 255 bytes; the save's temporary files
// beside the copy add their own endings to its name.
inline constexpr std::size_t kMostCopyNameBytes = 200;

MailCopyName mail_copy_name(std::string_view name);

// The user's own folder (0700) the copies are written to.
inline constexpr const char* kMailFolder = "Ostrane email";

}  // namespace ostrane::shell
