// A content stream read as its operators, each with the byte range it and
// its operands take, so that a change can rewrite one operator and keep
// every other byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace velmo::doc::redact {

struct ContentOp {
  std::string name;
  std::size_t start = 0, end = 0;
  std::vector<QPDFObjectHandle> operands;
};

struct ContentOps {
  std::vector<ContentOp> ops;
  bool operands_left = false;  // the stream ends with operands no operator takes
};

// Throws what libqpdf throws for a stream it cannot read.
ContentOps read_content_ops(QPDFObjectHandle content);

// The stream's data with its filters undone.
std::string stream_text(QPDFObjectHandle stream);

bool is_text_show(const std::string& op);

// The page's resources, its own or the nearest ancestor's.
QPDFObjectHandle inherited_resources(QPDFObjectHandle page);

}  // namespace velmo::doc::redact
