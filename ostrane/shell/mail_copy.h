// E-mailing a copy of an open document: the copy's file name and subject
// made from the name the page gives, and the folder the copies go to.
#pragma once

#include <string>
#include <string_view>

namespace ostrane::shell {

struct MailCopyName {
  std::string subject;    // the name with \ / : * ? " < > | made '_'
  std::string file_name;  // the subject, with ".pdf" added unless it ends so in any case
};

MailCopyName mail_copy_name(std::string_view name);

// The user's own folder (0700) the copies are written to.
inline constexpr const char* kMailFolder = "Ostrane email";

}  // namespace ostrane::shell
