// Handing a file to the desktop's mail program as the attachment of a new
// message (xdg-email), and waiting a short while for the hand-over to end.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo::files {

// How long xdg-email is given to end. When it has to start the mail program
// itself (Thunderbird not yet running, say) it lives as long as that program,
// so still running after this means the mail program has the message.
inline constexpr std::chrono::seconds kMailHandOffWait{5};

// xdg-email --subject <subject> --attach <file>, as an argument list (no
// shell). The subject goes first so that no file name can pass for an option.
std::vector<std::string> mail_arguments(const std::string& subject, const std::filesystem::path& file);

// True when xdg-email (looked up on PATH) ended with 0 within
// kMailHandOffWait, or is still running then (it is reaped later, off the
// caller's thread); false when it is missing, could not start, was stopped or
// failed within the wait. Its output is discarded; standard input is
// /dev/null; it inherits no other descriptor of the app.
bool send_mail(const std::string& subject, const std::filesystem::path& file);

}  // namespace velmo::files
