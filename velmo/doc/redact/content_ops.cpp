/*
 * Turns a content stream into operators with their operands and byte ranges, and gives the decoded
 * bytes and resources needed to rewrite it. The parser callbacks gather operands until an operator
 * arrives; it takes them all and the next group starts empty. A caller cuts the decoded text at
 * those ranges.
 */
#include "velmo/doc/redact/content_ops.h"

#include <optional>

namespace velmo::doc::redact {

namespace {

class OpReader : public QPDFObjectHandle::ParserCallbacks {
 public:
  ContentOps read;

  void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override {
    if (!object.isOperator()) {
      if (!first_) first_ = offset;
      operands_.push_back(object);
      return;
    }
    // The range opens at the first operand, or at the operator itself when it has none: `(a) Tj`
    // from byte 10 gives start 10 and end 16.
    read.ops.push_back({object.getOperatorValue(), first_.value_or(offset), offset + length, std::move(operands_)});
    operands_.clear();
    first_.reset();
  }
  void handleObject(QPDFObjectHandle object) override { handleObject(object, 0, 0); }
  void handleEOF() override { read.operands_left = !operands_.empty(); }

 private:
  std::vector<QPDFObjectHandle> operands_;
  std::optional<std::size_t> first_;
};

}  // namespace

ContentOps read_content_ops(QPDFObjectHandle content) {
  OpReader reader;
  QPDFObjectHandle::parseContentStream(content, &reader);
  return std::move(reader.read);
}

std::string stream_text(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

bool is_text_show(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

QPDFObjectHandle inherited_resources(QPDFObjectHandle page) {
  for (QPDFObjectHandle node = page; node.isDictionary(); node = node.getKey("/Parent"))
    if (node.hasKey("/Resources")) return node.getKey("/Resources");
  return QPDFObjectHandle::newDictionary();
}

}  // namespace velmo::doc::redact
