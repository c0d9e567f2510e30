/*
 * Checks asset lookup and content typing against a small front end packed in memory. The address
 * cases go through resolve_asset on one shared table, so path resolution, decompression, content
 * type and policy header are checked together. content_type is then checked alone on raw bytes,
 * where the order of its rules shows best.
 */
#include "velmo/ui/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using velmo::ui::content_type;
using velmo::ui::resolve_asset;

// The text after the eight signature bytes is no valid image data, so a match rests on the
// signature alone.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

// A small front-end table compressed the way the build does it.
class Table {
 public:
  Table(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [path, bytes] : files) {
      paths_.push_back(path);
      std::string& out = packed_.emplace_back(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // In and out: the buffer's capacity before the call, the compressed length after it.
      size_t size = out.size();
      BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      // The data pointer for the entry is taken after this cut, when the string has its final
      // length.
      out.resize(size);
      entries_.push_back({paths_.back(), reinterpret_cast<const unsigned char*>(out.data()), out.size(), bytes.size()});
    }
  }
  platform::EmbeddedFiles files() const { return platform::EmbeddedFiles(entries_); }

 private:
  // A vector would move its strings as it grows, and a short string may keep its characters inside
  // the object, so the pointers in earlier entries would dangle. A deque leaves its elements in
  // place on push_back.
  std::deque<std::string> paths_, packed_;  // stable addresses for the entries
  std::vector<platform::EmbeddedFile> entries_;
};

// Handed out by reference, since the entries of a copied Table would still point into the strings
// of the first one.
const Table& front_end() {
  static const Table table{
      {"/index.html", "<!doctype html><html lang=\"en\"></html>"},
      {"/assets/index-CveM5TVo.js", "import './engine-8iZLve1t.js';"},
      {"/assets/index-B8vkszgN.css", ":root{--accent:#F06424}"},
      {"/favicon.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/about.html", "<p>about</p>"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/brand/mark.png", kPng},
  };
  return table;
}

struct Case {
  const char* address;
  const char* served;  // bytes that must be served
  const char* type;
  bool policy;
};

class Resolve : public testing::TestWithParam<Case> {};

TEST_P(Resolve, ServesTheFile) {
  const Case& c = GetParam();
  platform::ServedFile file = resolve_asset(front_end().files(), c.address, "default-src 'self'");
  // Only a prefix as long as `served` is compared, so the 15 characters of kIndex are enough to
  // recognise the whole index page.
  EXPECT_EQ(file.bytes.substr(0, std::string(c.served).size()), c.served);
  EXPECT_EQ(file.content_type, c.type);
  // A missing header becomes "(none)", so a policy on a file that is not HTML fails just as a
  // missing one on a page does.
  EXPECT_EQ(file.csp.value_or("(none)"), c.policy ? "default-src 'self'" : "(none)");
}

constexpr const char* kIndex = "<!doctype html>";

// The two rows mixing "?" and "#" show that whichever comes first ends the path. "/docs" matches
// neither itself nor "/docs.html" and so reaches "/docs/index.html". "/assets/missing.js" must be
// typed by the page served in its place, not by the ".js" asked for.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Resolve,
    testing::Values(Case{"", kIndex, "text/html", true}, Case{"/", kIndex, "text/html", true},
                    Case{"velmo://localhost/", kIndex, "text/html", true},
                    Case{"/index.html?x#y", kIndex, "text/html", true},
                    Case{"/index.html#y?x", kIndex, "text/html", true}, Case{"/?x=1", kIndex, "text/html", true},
                    Case{"/no/such/page", kIndex, "text/html", true},
                    Case{"/assets/missing.js", kIndex, "text/html", true},
                    Case{"/about", "<p>about</p>", "text/html", true},
                    Case{"/docs", "<p>docs</p>", "text/html", true},
                    Case{"velmo://localhost/docs?tab=2", "<p>docs</p>", "text/html", true},
                    Case{"/assets/index-B8vkszgN.css", ":root", "text/css", false},
                    Case{"/assets/index-CveM5TVo.js?v=1", "import", "text/javascript", false},
                    Case{"/favicon.svg", "<?xml", "image/svg+xml", false},
                    Case{"/brand/mark.png", "\x89PNG", "image/png", false}));

TEST(ContentType, SignatureFirstThenExtension) {
  struct TypeCase {
    const char* path;
    std::string bytes;
    const char* type;
  };
  // The s suffix keeps zero bytes: as a plain literal, "\0\0\1\0" would arrive as an empty string.
  // The WEBP and WAVE rows share their first eight bytes, so "RIFF" alone must not decide the
  // type.
  const TypeCase cases[] = {
      {"/a.svg", kPng, "image/svg+xml"},  // SVG goes by its name alone
      {"/a.bin", kPng, "image/png"},
      {"/a.js", kPng, "image/png"},
      {"/a.dat", "\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"/a.dat", "GIF89a..", "image/gif"},
      {"/a.dat", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"/a.dat", "RIFF\x10\0\0\0WAVEfmt "s, "application/octet-stream"},
      {"/a.dat", "wOF2....", "font/woff2"},
      {"/a.dat", "%PDF-1.7", "application/pdf"},
      {"/favicon.ico", "\0\0\1\0"s, "image/vnd.microsoft.icon"},
      {"/favicon.ico", "", "image/vnd.microsoft.icon"},
      {"/x.html", "<p>", "text/html"},
      {"/x.mjs", "export {}", "text/javascript"},
      {"/x.css", "a{}", "text/css"},
      {"/x.json", "{}", "application/json"},
      {"/x.txt", "hi", "text/plain"},
      {"/x.woff3", "hi", "application/octet-stream"},
      {"/noextension", "", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type(c.path, c.bytes), c.type) << c.path;
}

}  // namespace
