// PDF files written from object texts, for tests, benchmarks and fixtures:
// numbered objects, a classic cross-reference table with true offsets and a
// trailer. Header-only and free of any test framework, so that any program
// that makes PDFs by hand can use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace velmo::pdf::testing {

// Writes a file object by object. A number may be reserved first and its
// object written later (objects that refer to each other); the objects stand
// in the file in the order they are written.
class PdfObjectWriter {
 public:
  int reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
  }
  void object(int number, std::string_view body) {
    offsets_[number - 1] = out_.size();
    out_ += fmt::format("{} 0 obj\n", number);
    out_ += body;
    out_ += "\nendobj\n";
  }
  int add(std::string_view body) {
    const int number = reserve();
    object(number, body);
    return number;
  }
  // The table and a trailer with Size, Root and `trailer_extra`.
  std::string finish(int root, std::string_view trailer_extra = "") && {
    const std::size_t xref = out_.size();
    out_ += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size() + 1);
    for (std::size_t offset : offsets_) out_ += fmt::format("{:010} 00000 n \n", offset);
    out_ += fmt::format("trailer\n<< /Size {} /Root {} 0 R {}>>\nstartxref\n{}\n%%EOF\n", offsets_.size() + 1, root,
                        trailer_extra, xref);
    return std::move(out_);
  }

 private:
  std::string out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets_;
};

// A complete PDF from numbered objects ("1 0 obj" … are added), object
// `root` (1 unless told) being the catalog.
inline std::string pdf_from_objects(const std::vector<std::string>& objects, std::string_view trailer_extra = "",
                                    int root = 1) {
  PdfObjectWriter writer;
  for (const std::string& object : objects) writer.add(object);
  return std::move(writer).finish(root, trailer_extra);
}

inline std::string stream_object(std::string_view dict, std::string_view data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

}  // namespace velmo::pdf::testing
