/*
 * Serves the embedded front end: an address is reduced to a path, looked up in the table, unpacked
 * and given a media type, and HTML pages also get the security policy. A path that is not found
 * falls back to /index.html. A table without that page, or an entry that does not unpack, ends the
 * process.
 */
#include "velmo/ui/assets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmo::ui {
namespace {

// A broken table is a broken build; nothing sensible can be served.
[[noreturn]] void build_defect(std::string_view what) {
  // The precision limits the output to the view's length, as a view need not end in a zero.
  std::fprintf(stderr, "embedded front end: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::string_view request_path(std::string_view address) {
  // Cut first, so that a "://" inside a query is not taken for the scheme.
  address = address.substr(0, address.find_first_of("?#"));
  auto scheme = address.find("://");
  if (!address.starts_with('/') && scheme != std::string_view::npos) {
    auto path = address.find('/', scheme + 3);
    address = path == std::string_view::npos ? std::string_view() : address.substr(path);
  }
  while (!address.empty() && address.front() == '/') address.remove_prefix(1);
  return address.empty() ? std::string_view("index.html") : address;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// Bytes expected at a fixed offset. The table uses sv literals because the icon prefix begins with
// a zero byte, at which a plain C string would end.
struct Signature {
  std::string_view prefix;
  std::size_t offset;
  std::string_view type;
};

using namespace std::string_view_literals;

// Signatures of the binary files a front end carries: pictures, fonts, PDF.
constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
    Signature{"\xff\xd8\xff"sv, 0, "image/jpeg"},
    Signature{"GIF87a"sv, 0, "image/gif"},
    Signature{"GIF89a"sv, 0, "image/gif"},
    Signature{"WEBP"sv, 8, "image/webp"},  // after "RIFF" and the size
    Signature{"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
    Signature{"wOFF"sv, 0, "font/woff"},
    Signature{"wOF2"sv, 0, "font/woff2"},
    Signature{"%PDF-"sv, 0, "application/pdf"},
};

struct Extension {
  std::string_view suffix;
  std::string_view type;
};

// The media type RFC 9239 registers for scripts.
constexpr std::string_view kScript = "text/javascript";

// Asked only after the signatures, for text formats that have no marker bytes to go by.
constexpr std::array kExtensions = {
    Extension{".html", "text/html"},  Extension{".js", kScript},
    Extension{".mjs", kScript},       Extension{".css", "text/css"},
    Extension{".json", "application/json"}, Extension{".ico", "image/vnd.microsoft.icon"},
    Extension{".txt", "text/plain"},
};

bool matches(const Signature& sig, std::string_view bytes) {
  // Offset 8 stands for the WebP entry alone. Other formats start with RIFF too, so both marks
  // must match.
  if (sig.offset == 8 && !bytes.starts_with("RIFF")) return false;
  // The length is tested first because substr throws when the offset lies past the end.
  return bytes.size() >= sig.offset + sig.prefix.size() && bytes.substr(sig.offset, sig.prefix.size()) == sig.prefix;
}

}  // namespace

const platform::EmbeddedFile& find_asset(const platform::EmbeddedFiles& files, std::string_view address) {
  std::string key = "/" + std::string(request_path(address));
  // The first hit wins: "docs/a" tries /docs/a, /docs/a.html and /docs/a/index.html before the
  // start page.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const platform::EmbeddedFile* file = files.find(candidate)) return *file;
  }
  build_defect("no /index.html");
}

// Content goes before the name, so PNG bytes under a .txt name are image/png. SVG is the
// exception, known by its suffix before the signatures are tried.
std::string_view content_type(std::string_view path, std::string_view bytes) {
  if (ends_with_ignoring_case(path, ".svg")) return "image/svg+xml";
  for (const Signature& sig : kSignatures)
    if (matches(sig, bytes)) return sig.type;
  for (const Extension& ext : kExtensions)
    if (ends_with_ignoring_case(path, ext.suffix)) return ext.type;
  return "application/octet-stream";
}

platform::ServedFile resolve_asset(const platform::EmbeddedFiles& files, std::string_view address,
                                   std::string_view policy) {
  const platform::EmbeddedFile& file = find_asset(files, address);
  auto bytes = platform::EmbeddedFiles::decompress(file);
  if (!bytes) build_defect(std::string(file.path) + " does not decompress");
  platform::ServedFile served;
  // Uses the path of the file found, not the address, so a fallback to the start page is typed as
  // HTML and gets the policy. The type must be worked out before the bytes are moved away.
  served.content_type = std::string(content_type(file.path, *bytes));
  served.bytes = std::move(*bytes);
  if (ends_with_ignoring_case(file.path, ".html")) served.csp = std::string(policy);
  return served;
}

}  // namespace velmo::ui
