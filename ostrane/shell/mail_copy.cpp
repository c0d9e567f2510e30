#include "ostrane/shell/mail_copy.h"

#include <algorithm>

namespace ostrane::shell {

MailCopyName mail_copy_name(std::string_view name) {
  constexpr std::string_view kNotInFileNames = "\\/:*?\"<>|";
  std::string subject(name);
  std::ranges::replace_if(subject, [&](char c) { return kNotInFileNames.find(c) != std::string_view::npos; }, '_');
  std::string tail = subject.size() >= 4 ? subject.substr(subject.size() - 4) : subject;
  std::ranges::transform(tail, tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string file_name = tail == ".pdf" ? subject : subject + ".pdf";
  return {std::move(subject), std::move(file_name)};
}

}  // namespace ostrane::shell
