/*
 * Resolves, compares and names paths, asking the disk through the error_code overloads and falling
 * back to the path as written when it gives no answer. Comparison works on native bytes, while
 * text for display has its invalid UTF-8 replaced first.
 */
#include "velmo/base/file_paths.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "velmo/text/utf8.h"

namespace velmo::files {
namespace fs = std::filesystem;

namespace {

std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const fs::path& part : path) {
    const std::string text = part.native();
    // "a//b/./c/" comes out as a, b, c. Dropping "/" also loses the root, so same_file_path
    // compares is_absolute separately; ".." is kept.
    if (text.empty() || text == "." || text == "/") continue;
    out.push_back(text);
  }
  return out;
}

// Beyond this many links in a row the system refuses too (ELOOP).
constexpr int kMostLinksFollowed = 40;

}  // namespace

fs::path written_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  fs::path at = path;
  for (int hops = 0; hops < kMostLinksFollowed && fs::is_symlink(at, error); ++hops) {
    const fs::path next = fs::read_symlink(at, error);
    if (error) return path;
    // A relative target counts from the link's own directory: /a/link to ../b/f gives /a/../b/f.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (fs::is_symlink(at, error)) return path;
  // Unlike canonical, this accepts a last part that does not exist yet.
  const fs::path resolved = fs::weakly_canonical(at, error);
  return error ? at : resolved;
}

std::string file_name_text(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name == "." || name == "..") return "";
  return valid_text(name);
}

bool same_file_path(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ra = fs::canonical(a, ea);
  const fs::path rb = fs::canonical(b, eb);
  if (!ea && !eb) return ra == rb;
  const bool a_absolute = a.is_absolute();
  return a_absolute == b.is_absolute() && components(a) == components(b);
}

}  // namespace velmo::files
