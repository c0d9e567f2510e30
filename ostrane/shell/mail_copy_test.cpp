/*
 * Checks the subject and file name made from short names, then the cutting of long ones. The
 * expected lengths are worked out from `kMostCopyNameBytes`, so they follow a change of the limit.
 */
#include "ostrane/shell/mail_copy.h"

#include <gtest/gtest.h>

namespace ostrane::shell {
namespace {

TEST(MailCopyName, NineCharactersBecomeUnderscoresAndPdfIsAddedOnce) {
  struct Case {
    std::string name, subject, file;
  };
  for (const Case& c : std::vector<Case>{
           {"Q1: plan?.pdf", "Q1_ plan_.pdf", "Q1_ plan_.pdf"},
           {"Scan 3", "Scan 3", "Scan 3.pdf"},
           {"REPORT.PDF", "REPORT.PDF", "REPORT.PDF"},
           {"", "", ".pdf"},
           {R"(a\b/c:d*e?f"g<h>i|j)", "a_b_c_d_e_f_g_h_i_j", "a_b_c_d_e_f_g_h_i_j.pdf"},
           {"../../etc/passwd", ".._.._etc_passwd", ".._.._etc_passwd.pdf"},
           {"pdf", "pdf", "pdf.pdf"},
       }) {
    const MailCopyName made = mail_copy_name(c.name);
    EXPECT_EQ(made.subject, c.subject) << c.name;
    EXPECT_EQ(made.file_name, c.file) << c.name;
  }
}

TEST(MailCopyName, ALongNameIsCutBeforeItsEndingOnACharacterBoundary) {
  struct Case {
    std::string name, ending;
  };
  // In the last case "x" is one byte and each "é" two, so byte 196 falls inside a character and
  // the cut moves back to 195. With the ending that makes 199 bytes, which is why one byte under
  // the limit is accepted below.
  for (const Case& c : std::vector<Case>{
           {std::string(300, 'a'), ".pdf"},
           {std::string(300, 'a') + ".PDF", ".PDF"},
           {"x" + [] { std::string s; for (int i = 0; i < 150; ++i) s += "é"; return s; }(), ".pdf"},
       }) {
    const MailCopyName made = mail_copy_name(c.name);
    EXPECT_LE(made.file_name.size(), kMostCopyNameBytes) << c.name;
    EXPECT_GE(made.file_name.size(), kMostCopyNameBytes - 1) << c.name;
    EXPECT_TRUE(made.file_name.ends_with(c.ending)) << made.file_name;
    // Holds because these names have no characters to replace.
    EXPECT_TRUE(c.name.starts_with(made.file_name.substr(0, made.file_name.size() - 4))) << made.file_name;
    EXPECT_EQ(made.subject, c.name);  // the mail's subject keeps the whole name
  }
  // 196 bytes and the ending make exactly 200: the limit itself still fits uncut.
  const std::string fits(kMostCopyNameBytes - 4, 'b');
  EXPECT_EQ(mail_copy_name(fits).file_name, fits + ".pdf");
}

}  // namespace
}  // namespace ostrane::shell
