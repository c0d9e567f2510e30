/*
 * Splits a decoded content stream into tokens with qpdf's tokenizer and gathers operands until an
 * operator word ends them. A small table then says which of the operator's names is recorded and
 * under which resource category, and the operands are dropped. Inline images take a path of their
 * own because raw picture data follows their ID operator. Results are only added to the caller's
 * ContentUse, so several streams can be gathered into one.
 */
#include "velmo/pdf/content_names.h"

#include <memory>
#include <vector>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

namespace velmo::pdf {

namespace {

// The category an operator's name operand belongs to, and which name
// operand it is (counted from the first name; -1: the last).
struct NamedOperand {
  std::string_view op;
  std::string_view category;
  int which;
};

// The names are counted without the other operands: "/F1 12 Tf" records /F1, "/OC /MC0 BDC"
// records /MC0 because the first name is the tag, and "0.5 /P1 scn" records /P1.
constexpr NamedOperand kNamedOperands[] = {
    {"Tf", "/Font", 0},       {"Do", "/XObject", 0},     {"gs", "/ExtGState", 0},    {"sh", "/Shading", 0},
    {"scn", "/Pattern", -1},  {"SCN", "/Pattern", -1},   {"cs", "/ColorSpace", 0},   {"CS", "/ColorSpace", 0},
    {"BDC", "/Properties", 1}, {"DP", "/Properties", 1},
};

bool shows_text(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// An inline image's dictionary may name a colour space of the resources.
void add_inline_image_space(const std::vector<QPDFTokenizer::Token>& operands, ResourceNames& into) {
  for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
    const std::string& key = operands[i].getValue();
    if (operands[i].getType() == QPDFTokenizer::tt_name && (key == "/CS" || key == "/ColorSpace") &&
        operands[i + 1].getType() == QPDFTokenizer::tt_name)
      into["/ColorSpace"].insert(operands[i + 1].getValue());
  }
}

void add_operator(std::string_view op, const std::vector<QPDFTokenizer::Token>& operands, ContentUse& into) {
  if (shows_text(op)) into.shows_text = true;
  for (const NamedOperand& rule : kNamedOperands) {
    if (rule.op != op) continue;
    std::vector<std::string> names;
    for (const QPDFTokenizer::Token& t : operands)
      if (t.getType() == QPDFTokenizer::tt_name) names.push_back(t.getValue());
    // A plain colour such as "0 0 1 scn" holds no name and so uses no resource.
    if (names.empty()) return;
    if (rule.which < 0) into.names[std::string(rule.category)].insert(names.back());
    else if (static_cast<std::size_t>(rule.which) < names.size())
      into.names[std::string(rule.category)].insert(names[static_cast<std::size_t>(rule.which)]);
    return;
  }
}

}  // namespace

void add_content_use(std::string_view content, ContentUse& into) {
  auto input = std::make_shared<BufferInputSource>("content", std::string(content));
  QPDFTokenizer tokenizer;
  // Makes the end of input a token type of its own; reported as a bad token it would never end the
  // loop below.
  tokenizer.allowEOF();
  std::vector<QPDFTokenizer::Token> operands;
  while (true) {
    QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    // Operands before an unreadable token are dropped, so that they are not credited to a later
    // operator.
    if (type == QPDFTokenizer::tt_bad) {
      operands.clear();
      continue;
    }
    if (type != QPDFTokenizer::tt_word) {
      operands.push_back(std::move(token));
      continue;
    }
    const std::string& word = token.getValue();
    if (word == "ID") {
      add_inline_image_space(operands, into.names);
      // The byte after ID belongs to the operator; the picture's data follows.
      char after = ' ';
      input->read(&after, 1);
      // Without this the picture's bytes would be split into tokens and could pass for operators.
      tokenizer.expectInlineImage(input);
      (void)tokenizer.readToken(input, "content", true);
    } else if (word != "true" && word != "false" && word != "null") {
      add_operator(word, operands, into);
    } else {
      // These words are values, so they join the operands and do not end them.
      operands.push_back(std::move(token));
      continue;
    }
    operands.clear();
  }
}

}  // namespace velmo::pdf
