// What the page edit command checks before it sends any work to the engine,
// with the messages the user is shown. Each check is a plain function of the
// edit's values; reading files and copying markups are the command's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/edit_records/redaction_records.h"

namespace velmo::edit {

using Check = std::expected<void, std::string>;

// A stamp's opacity: 0.1 to 1.0, both ends allowed; not-a-number fails.
Check check_opacity(float opacity);

// The resolution pictures are shrunk to: 36 to 1200 dpi, both ends allowed.
Check check_dpi(float dpi);

// A plan that sets a password needs at least one of the two (length only).
Check check_security_plan(const SecurityPlan& plan);

// Something must be chosen to draw: a header, footer, watermark or background.
Check check_marks(const Marks& marks);

// At least one kind of hidden information must be chosen.
Check check_sanitize(const Sanitize& opts);

// The pages that have words to add; none left is refused.
std::expected<std::vector<OcrPage>, std::string> ocr_pages_with_words(std::vector<OcrPage> pages);

// A recognised box must hold at least one line.
Check check_scan_text(const ScanText& scan);

// A redaction mark's label: trimmed, empty becomes none, at most 40
// characters, and only what the standard PDF fonts can write.
std::expected<std::optional<std::string>, std::string> check_redaction_label(
    const std::optional<std::string>& label);

// The items with at least one rectangle of positive width and height, each
// with its checked label; none kept is refused.
std::expected<std::vector<RedactItem>, std::string> kept_redaction_items(std::vector<RedactItem> items);

// A word search needs words or a pattern (an expression is judged when it
// runs); the label is checked as for marks and returned.
std::expected<std::optional<std::string>, std::string> check_find_and_redact(
    const RedactFind& find, const std::optional<std::string>& label);

// The picture bytes of pasted picture data: the text after a data URL's last
// comma (all of it when there is none), as padded standard Base64. Text that
// does not decode gives `refusal`.
inline constexpr std::string_view kUnreadablePicture = "That picture couldn't be read.";
std::expected<std::vector<std::uint8_t>, std::string> decode_picture_data(std::string_view data,
                                                                          std::string_view refusal = kUnreadablePicture);

// The largest file that can be attached: 256 MiB.
inline constexpr std::uint64_t max_attachment_bytes = 268'435'456;
Check check_attachment_size(std::uint64_t bytes);

// The last component of the path, as the attachment's name.
std::expected<std::string, std::string> attachment_file_name(std::string_view path);

// A file to insert counts as a PDF when its path, lower-cased, ends in ".pdf".
bool is_pdf_path(std::string_view path);

}  // namespace velmo::edit
