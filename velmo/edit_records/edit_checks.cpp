/*
 * Judges the values of an edit that has already been read; a refusal is a sentence for the user,
 * carried as the error of std::expected. Some functions also hand back a trimmed, filtered or
 * decoded copy, which the caller should use in place of the input. Marks and searches both send
 * their labels through check_redaction_label, so they follow one label rule. No state is kept
 * between calls.
 */
#include "velmo/edit_records/edit_checks.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "velmo/text/utf8.h"
#include "velmo/text/win_ansi.h"

namespace velmo::edit {
namespace {

std::unexpected<std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// Counts code points, not bytes, by letting the decoder move pos forward; forty two-byte letters
// are 80 bytes but count as 40.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) text::next_code_point_or_replacement(text, pos);
  return count;
}

// Elements 2 and 3 are width and height; a negative or not-a-number side fails the comparison just
// as zero does.
bool has_area(const Rect& r) { return r[2] > 0 && r[3] > 0; }

}  // namespace

Check check_opacity(float opacity) {
  // Written so that not-a-number fails both comparisons.
  if (!(opacity >= 0.1f && opacity <= 1.0f)) return refuse("Opacity runs from 10% to 100%.");
  return {};
}

Check check_dpi(float dpi) {
  if (!(dpi >= 36.0f && dpi <= 1200.0f)) return refuse("Choose a resolution between 36 and 1200 dpi.");
  return {};
}

Check check_security_plan(const SecurityPlan& plan) {
  const Security* set = std::get_if<Security>(&plan);
  if (set && set->user_password.empty() && set->owner_password.empty())
    return refuse("Choose an open password, a permissions password, or both.");
  return {};
}

Check check_marks(const Marks& marks) {
  if (!marks.header && !marks.footer && !marks.watermark && !marks.background)
    return refuse("There is nothing to add.");
  return {};
}

Check check_sanitize(const Sanitize& o) {
  // An added flag must join this list, or choosing it alone would be refused.
  if (!(o.metadata || o.comments || o.attachments || o.scripts || o.bookmarks || o.forms || o.outside_crop ||
        o.invisible_text || o.review))
    return refuse("Choose what to remove.");
  return {};
}

std::expected<std::vector<OcrPage>, std::string> ocr_pages_with_words(std::vector<OcrPage> pages) {
  std::erase_if(pages, [](const OcrPage& page) { return page.words.empty(); });
  if (pages.empty()) return refuse("No text was found to add.");
  return pages;
}

Check check_scan_text(const ScanText& scan) {
  if (scan.lines.empty()) return refuse("No text was found in that box.");
  return {};
}

std::expected<std::optional<std::string>, std::string> check_redaction_label(
    const std::optional<std::string>& label) {
  // Success has two layers: an empty optional inside a good result means no label, while an error
  // means the label was refused.
  if (!label) return std::nullopt;
  const std::string_view trimmed = text::trim_unicode_white_space(*label);
  if (trimmed.empty()) return std::nullopt;
  if (scalar_count(trimmed) > 40) return refuse("Keep the label to 40 characters or fewer.");
  if (!text::fits_win_ansi(trimmed))
    return refuse(
        "Labels are printed in a standard PDF font, so they can use Latin letters, digits and punctuation only.");
  return std::string(trimmed);
}

std::expected<std::vector<RedactItem>, std::string> kept_redaction_items(std::vector<RedactItem> items) {
  std::vector<RedactItem> kept;
  for (RedactItem& item : items) {
    // One rectangle with an area keeps the item and its whole rects list, empty ones included.
    // This test precedes the label check, so a bad label on a dropped item refuses nothing.
    if (std::ranges::none_of(item.rects, has_area)) continue;
    auto label = check_redaction_label(item.label);
    if (!label) return std::unexpected(std::move(label.error()));
    item.label = std::move(*label);
    kept.push_back(std::move(item));
  }
  if (kept.empty()) return refuse("There is nothing to mark.");
  return kept;
}

std::expected<std::optional<std::string>, std::string> check_find_and_redact(
    const RedactFind& find, const std::optional<std::string>& label) {
  if (!find.regex && text::trim_unicode_white_space(find.query).empty() && find.patterns.empty())
    return refuse("Type words to find, or choose a pattern.");
  return check_redaction_label(label);
}

std::expected<std::vector<std::uint8_t>, std::string> decode_picture_data(std::string_view data,
                                                                          std::string_view refusal) {
  const std::size_t comma = data.rfind(',');
  const std::string_view text = comma == std::string_view::npos ? data : data.substr(comma + 1);
  // Room for three bytes per four characters plus one spare group: 8 characters give 9 bytes, and
  // the resize below cuts that to the decoded length.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // Given an end pointer, the decoder reports where it stopped instead of failing on leftover
  // text, so end must also be compared with the end of the input.
  const char* end = nullptr;
  // The original variant insists on padding and on zero unused bits.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return refuse(refusal);
  out.resize(length);
  return out;
}

Check check_attachment_size(std::uint64_t bytes) {
  if (bytes > max_attachment_bytes) return refuse("That file is over 256 MB: too big to attach.");
  return {};
}

std::expected<std::string, std::string> attachment_file_name(std::string_view path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name == "." || name == "..") return refuse("Choose a file to attach.");
  return name;
}

bool is_pdf_path(std::string_view path) {
  // Guards the subtraction below, which would wrap round for a path shorter than four bytes.
  if (path.size() < 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  return std::ranges::equal(tail, std::string_view(".pdf"),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace velmo::edit
