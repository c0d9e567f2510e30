// Serving the embedded front end: from a requested address to the file, its
// content type and, for HTML, the security policy header.
#pragma once

#include <platform/embedded_files.h>
#include <platform/shell.h>

#include <string_view>

namespace velmo::ui {

// The table key an address resolves to: query and fragment dropped, the local
// origin's scheme and host dropped, an empty path meaning "index.html", then
// the path, path + ".html", path + "/index.html" and "/index.html" tried in
// turn. So every unknown path shows the page.
const platform::EmbeddedFile& find_asset(const platform::EmbeddedFiles& files, std::string_view address);

// Content type of a served file: SVG by its extension, else by the first bytes
// where a known signature matches, else by the extension.
std::string_view content_type(std::string_view path, std::string_view bytes);

// The decompressed file for `address`, with `policy` as its Content-Security-
// Policy when the file is HTML.
platform::ServedFile resolve_asset(const platform::EmbeddedFiles& files, std::string_view address,
                                   std::string_view policy);

}  // namespace velmo::ui
