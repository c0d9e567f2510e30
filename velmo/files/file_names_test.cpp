// Safe file names, attachment kinds and the default name of a repaired copy.
#include <gtest/gtest.h>

#include "velmo/files/attachment_use.h"
#include "velmo/files/repair.h"
#include "velmo/files/safe_file_name.h"

namespace velmo::files {
namespace {

TEST(SafeFileName, CleansEveryKindOfName) {
  // Only the part after the last slash or backslash is kept, and a name with nothing left becomes
  // "attachment-". Forbidden characters turn into one underscore each, so the two-byte U+0085
  // gives a single one. Its literal is split in two because the "b" after it would be read as
  // another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"", "attachment-"},
      {".", "attachment-"},
      {"..", "attachment-"},
      {"   ", "attachment-"},
      {"a/b\\c.txt", "c.txt"},
      {"x:y?.pdf", "x_y_.pdf"},
      {"..\\x.pdf", "x.pdf"},
      {"../../etc/passwd", "passwd"},
      {"dir/", "attachment-"},
      {"report. . ", "report"},
      {"COM1.txt", "attachment-COM1_txt"},
      {"com1.txt", "attachment-com1_txt"},
      {"con", "attachment-con"},
      {"COM5", "COM5"},
      {"CONSOLE.pdf", "CONSOLE.pdf"},
      {"a\xC2\x85" "b.pdf", "a_b.pdf"},
      {"tab\there|\"*<>.pdf", "tab_here_____.pdf"},
      {"\xC3\x9C-Site.pdf", "\xC3\x9C-Site.pdf"},
      {"  Site plan.pdf  ", "Site plan.pdf"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safe_file_name(name), safe) << name;
}

TEST(SafeFileName, CutsLongNamesAtCharactersNotBytes) {
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "\xC3\xBC";  // ü, two bytes each
  // The name is 204 characters or 404 bytes long. The cut at 180 characters drops the extension
  // too and never splits a ü.
  const std::string safe = safe_file_name(long_name + ".pdf");
  EXPECT_EQ(safe.size(), 360u);  // 180 characters of two bytes
  EXPECT_EQ(safe.substr(0, 4), "\xC3\xBC\xC3\xBC");
  EXPECT_EQ(safe_file_name(std::string(300, 'a')), std::string(180, 'a'));
}

TEST(OpenableAttachment, DecidesByExtension) {
  // The last extension decides, without regard to case or a trailing space. A name that is only an
  // extension, or ends in a bare dot, counts as having none. Unlisted kinds fall to save_only, as
  // "report.docm" does.
  const std::pair<std::string, AttachmentUse> cases[] = {
      {"Sheet.PDF ", AttachmentUse::velmo},     {"a.b.pdf", AttachmentUse::velmo},
      {"photo.JPEG", AttachmentUse::app},       {"data.csv", AttachmentUse::app},
      {"scan.tiff", AttachmentUse::app},        {"notes.odt", AttachmentUse::app},
      {"notes", AttachmentUse::save_only},      {".pdf", AttachmentUse::save_only},
      {"report.", AttachmentUse::save_only},    {"report.docm", AttachmentUse::save_only},
      {"archive.tar.gz", AttachmentUse::save_only}, {"old.doc", AttachmentUse::save_only},
      {"page.html", AttachmentUse::save_only},  {"setup.exe", AttachmentUse::save_only},
  };
  for (const auto& [name, use] : cases) EXPECT_EQ(openable_attachment(name), use) << name;
  // A reserved device name keeps no extension once made safe.
  EXPECT_EQ(openable_attachment(safe_file_name("CON.txt")), AttachmentUse::save_only);
  // The text has its own spelling, "saveOnly", which the attachment list puts in its JSON.
  EXPECT_EQ(attachment_use_text(AttachmentUse::save_only), "saveOnly");
}

TEST(RepairedCopyPath, SitsBesideTheSource) {
  // A final ".pdf" in any case is replaced, and a name without one gains it. Earlier dots stay, so
  // "Site.v2.PDF" keeps its "v2", and a path with no file name falls back to "Document".
  EXPECT_EQ(repaired_copy_path("/jobs/Site.pdf"), "/jobs/Site (repaired).pdf");
  EXPECT_EQ(repaired_copy_path("/jobs/Site"), "/jobs/Site (repaired).pdf");
  EXPECT_EQ(repaired_copy_path("/jobs/Site.v2.PDF"), "/jobs/Site.v2 (repaired).pdf");
  EXPECT_EQ(repaired_copy_path("/jobs/"), "/jobs/Document (repaired).pdf");
}

}  // namespace
}  // namespace velmo::files
