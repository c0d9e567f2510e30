/*
 * Checks how command arguments holding paths are read: `read_arg` yields either the path text or a
 * message naming the argument and the command. The inputs pass through `parse_strict` first, so
 * JSON escapes are already decoded when a path is judged. One test takes single paths, the other a
 * list of them.
 */
#include "velmo/base/json/path.h"

#include <gtest/gtest.h>

#include "velmo/base/json/args.h"
#include "velmo/base/json/parse.h"

namespace velmo::json {
namespace {

TEST(JsonPath, APathIsAnyTextWithoutNul) {
  struct Case {
    const char* args;
    std::string result;
  };
  for (const auto& [args, result] : {
           Case{R"({"path":"/home/u/plan (2).pdf"})", "/home/u/plan (2).pdf"},
           Case{R"({"path":"Zeichnung \u00fc\u20ac.pdf"})", "Zeichnung \u00fc\u20ac.pdf"},
           Case{R"({"path":""})", ""},
           Case{R"({"path":"/tmp/a.pdf\u0000junk"})",
                R"(invalid args `path` for command `open_pdf`: invalid value: string "/tmp/a.pdf\0junk", expected a path without NUL characters)"},
           Case{R"({"path":"\u0000"})",
                R"(invalid args `path` for command `open_pdf`: invalid value: string "\0", expected a path without NUL characters)"},
           Case{R"({"path":7})", "invalid args `path` for command `open_pdf`: invalid type: integer `7`, expected a string"},
           Case{R"({})", "command open_pdf missing required key path"},
       }) {
    // The dereference needs `args` to be valid JSON; every row is, so the errors expected here
    // come from `read_arg`.
    auto path = read_arg<PathText>(*parse_strict(args), "open_pdf", "path");
    EXPECT_EQ(path ? path->text : path.error(), result) << args;
  }
}

TEST(JsonPath, AListOfPathsFailsAtItsFirstPathWithNul) {
  // The second and third paths both hold a NUL, yet the message quotes only the second. It names
  // the whole argument `paths`, not the position of the bad element.
  auto paths = read_arg<std::vector<PathText>>(*parse_strict(R"({"paths":["a.pdf","b.pdf\u0000","c\u0000"]})"),
                                               "paths_exist", "paths");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(),
            R"(invalid args `paths` for command `paths_exist`: invalid value: string "b.pdf\0", expected a path without NUL characters)");
  auto fine = read_arg<std::vector<PathText>>(*parse_strict(R"({"paths":["a.pdf","b.pdf"]})"), "paths_exist", "paths");
  ASSERT_TRUE(fine);
  EXPECT_EQ(path_texts(std::move(*fine)), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

}  // namespace
}  // namespace velmo::json
