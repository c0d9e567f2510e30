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

}  // namespace
}  // namespace ostrane::shell
