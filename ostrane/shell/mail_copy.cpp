/*
 * Makes a mail subject and a file name from one document name. Both share the replaced characters;
 * only the file name gains an ending or is cut.
 */
#include "ostrane/shell/mail_copy.h"

#include <algorithm>

namespace ostrane::shell {

namespace {

constexpr std::size_t kPdfEnding = 4;  // ".pdf"

bool continues_a_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The name cut before its ".pdf" so that the whole fits, the ending kept.
std::string fitted(std::string name) {
  if (name.size() <= kMostCopyNameBytes) return name;
  const std::string ending = name.substr(name.size() - kPdfEnding);
  // `name[cut]` is the first byte dropped, so stepping back while it continues a character keeps
  // that character from being split.
  std::size_t cut = kMostCopyNameBytes - kPdfEnding;
  while (cut > 0 && continues_a_character(name[cut])) --cut;
  return name.substr(0, cut) + ending;
}

}  // namespace

MailCopyName mail_copy_name(std::string_view name) {
  constexpr std::string_view kNotInFileNames = "\\/:*?\"<>|";
  std::string subject(name);
  std::ranges::replace_if(subject, [&](char c) { return kNotInFileNames.find(c) != std::string_view::npos; }, '_');
  // A copy, so lower-casing it leaves the subject's own letters alone; names under four bytes are
  // compared whole.
  std::string tail = subject.size() >= kPdfEnding ? subject.substr(subject.size() - kPdfEnding) : subject;
  std::ranges::transform(tail, tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string file_name = fitted(tail == ".pdf" ? subject : subject + ".pdf");
  return {std::move(subject), std::move(file_name)};
}

}  // namespace ostrane::shell
