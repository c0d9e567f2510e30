/*
 * Checks the two text rules behind the web view runtime check: which version texts count as
 * installed, and when a test variable makes the runtime count as absent. Each test walks a table
 * of inputs and expected answers, so a new edge case is one more row.
 */
#include "velmo/shell/run.h"

#include <gtest/gtest.h>

namespace {

using velmo::shell::webview_forced_absent;
using velmo::shell::webview_version_present;

TEST(WebViewRuntime, VersionRule) {
  struct Case {
    // A std::string, not a C string, so that the row built with length 10 keeps its two trailing
    // NULs after the eight characters of 2.50.6.0.
    std::string text;
    bool present;
  };
  const Case cases[] = {
      {"120.0.2210.91", true},
      {"120.0.2210.91 beta", true},
      {"120.0.2210.91\u00a0beta", true},  // a no-break space also ends the word
      {"  120.0.2210.91\t", true},
      {std::string("2.50.6.0\0\0", 10), true},
      {"0.0.0.1", true},
      {"999999999.0.0.0", true},
      {"0.0.0.0", false},
      {"00.0.000.0", false},
      {"120.0.2210", false},
      {"1.2.3.4.5", false},
      {"", false},
      {"   ", false},
      {"1234567890.1.1.1", false},
      {"1..2.3", false},
      {"1.2.3.", false},
      {"1.2.3.4a", false},
      {"1.2.-3.4", false},
      {"beta 120.0.2210.91", false},
  };
  for (const auto& c : cases) EXPECT_EQ(webview_version_present(c.text), c.present) << '"' << c.text << '"';
}

TEST(WebViewRuntime, TestHookOnlyInTestBuilds) {
  struct Case {
    const char* identifier;
    std::optional<std::string> value;
    bool absent;
  };
  // The suffix is compared with its dot and its case. A stray byte after the 1 is not white space,
  // so trimming leaves it and the value no longer matches.
  const Case cases[] = {
      {"com.quennid.velmo.test", "1", true},
      {"com.quennid.velmo.test", " 1 ", true},
      {"com.quennid.velmo.test", "\t1\n", true},
      {"com.quennid.velmo.test", "\u20031\u3000", true},
      {"com.quennid.velmo.test", "1\xff", false},
      {"com.quennid.velmo.test", "2", false},
      {"com.quennid.velmo.test", "true", false},
      {"com.quennid.velmo.test", "", false},
      {"com.quennid.velmo.test", "11", false},
      {"com.quennid.velmo.test", std::nullopt, false},
      {"com.quennid.velmo", "1", false},
      {"com.quennid.velmo.TEST", "1", false},
      {".test", "1", true},
      {"test", "1", false},
  };
  // An unset variable prints as "-", which tells it apart from an empty one.
  for (const auto& c : cases)
    EXPECT_EQ(webview_forced_absent(c.identifier, c.value), c.absent) << c.identifier << " " << c.value.value_or("-");
}

}  // namespace
