/*
 * Checks read_arg through its exact results, for plain, optional and tagged arguments. The tables
 * turn a value or an error into one string, so that a row can expect either, and print the row's
 * JSON when it fails.
 */
#include "velmo/base/json/args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velmo/base/json/parse.h"
#include "velmo/base/json/tagged.h"

namespace velmo::json {
namespace {

// The rows stand on both sides of the u32 limit: 4294967295 is read, 4294967296 is an invalid
// value. A fraction or null is an invalid type instead, and "Doc" does not count as "doc".
TEST(JsonArgs, RequiredArgumentsNameTheCommandAndTheKey) {
  struct Case {
    const char* args;
    const char* result;
  };
  for (auto [args, result] : {
           Case{R"({"doc":4294967295})", "4294967295"},
           Case{R"({"doc":0,"other":"x"})", "0"},
           Case{R"({"doc":-1})", "invalid args `doc` for command `close_pdf`: invalid value: integer `-1`, expected u32"},
           Case{R"({"doc":2.5})",
                "invalid args `doc` for command `close_pdf`: invalid type: floating point `2.5`, expected u32"},
           Case{R"({"doc":4294967296})",
                "invalid args `doc` for command `close_pdf`: invalid value: integer `4294967296`, expected u32"},
           Case{R"({"doc":null})", "invalid args `doc` for command `close_pdf`: invalid type: null, expected u32"},
           Case{R"({})", "command close_pdf missing required key doc"},
           Case{R"({"Doc":1})", "command close_pdf missing required key doc"},
       }) {
    auto doc = read_arg<std::uint32_t>(*parse_strict(args), "close_pdf", "doc");
    EXPECT_EQ(doc ? std::to_string(*doc) : doc.error(), result) << args;
  }
}

// `Absent` matters only when the key is not there. Null gives none under both settings, and a
// present value of the wrong type stays an error even with means_none.
TEST(JsonArgs, OptionalArgumentsTakeNullAndOnlyOmissibleOnesMayBeAbsent) {
  struct Case {
    const char* args;
    Absent absent;
    const char* result;
  };
  for (auto [args, absent, result] : {
           Case{R"({})", Absent::means_none, "none"},
           Case{R"({})", Absent::refused, "command markup_preview missing required key of"},
           Case{R"({"Of":3})", Absent::refused, "command markup_preview missing required key of"},
           Case{R"({"of":null})", Absent::means_none, "none"},
           Case{R"({"of":null})", Absent::refused, "none"},
           Case{R"({"of":3})", Absent::means_none, "3"},
           Case{R"({"of":3})", Absent::refused, "3"},
           Case{R"({"of":"3"})", Absent::means_none,
                R"(invalid args `of` for command `markup_preview`: invalid type: string "3", expected u32)"},
       }) {
    // The reader is written out because the overload that picks one by itself has no `absent`
    // parameter.
    auto of = read_arg<std::optional<std::uint32_t>>(*parse_strict(args), "markup_preview", "of",
                                                     detail::reader_of<std::optional<std::uint32_t>>(), absent);
    // Two layers are unpacked: the outer one tells an error from a result, the inner one tells
    // none from a number.
    EXPECT_EQ(!of ? of.error() : *of ? std::to_string(**of) : "none", result) << args;
  }
}

TEST(JsonArgs, ARecordArgumentCarriesItsReadersMessage) {
  constexpr std::array<std::string_view, 2> kinds{"undo", "redo"};
  auto read_cmd = [&](const JsonValue& value) {
    return read_tag(value, "kind", kinds, "internally tagged enum Cmd");
  };
  // "Undo" differs from "undo" only in case, which is enough to make it unknown.
  auto args = *parse_strict(R"({"doc":1,"cmd":{"kind":"Undo"}})");
  EXPECT_EQ(read_arg<std::size_t>(args, "markup_cmd", "cmd", read_cmd).error(),
            "invalid args `cmd` for command `markup_cmd`: unknown variant `Undo`, expected `undo` or `redo`");
  // With the key absent the reader is not called, so the text names the argument and not the tag.
  EXPECT_EQ(read_arg<std::size_t>(*parse_strict(R"({"doc":1})"), "markup_cmd", "cmd", read_cmd).error(),
            "command markup_cmd missing required key cmd");
}

}  // namespace
}  // namespace velmo::json
