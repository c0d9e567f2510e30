// Handing a file to the desktop's mail program as the attachment of a new
// message (xdg-email), and waiting for the hand-over to end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::files {

// xdg-email --subject <subject> --attach <file>, as an argument list (no
// shell). The subject goes first so that no file name can pass for an option.
std::vector<std::string> mail_arguments(const std::string& subject, const std::filesystem::path& file);

// True when xdg-email (looked up on PATH) ran and ended with 0; false when
// it is missing, could not start, was stopped or failed. Its output is
// discarded; standard input is /dev/null.
bool send_mail(const std::string& subject, const std::filesystem::path& file);

}  // namespace velmo::files
