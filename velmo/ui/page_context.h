// The parts of a program's compiled-in context that both programs build alike:
// who the program is, its one window "main" (the page draws its own title bar),
// the page's security policy, and the page's files and permissions. Each
// program gives its own names, sizes and grants.
#pragma once

#include <platform/embedded_files.h>
#include <platform/shell.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/ui/permissions.h"

namespace velmo::ui {

struct WindowSize {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// Who the program is; `product_name` is also the window's title.
struct ProgramIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view scheme;
  WindowSize window;
  std::string_view dev_url;  // the development server's page, used when not empty
};

// The one window: resizable, frameless and open to drops, and the web view's
// own zoom keys off (each page zooms its sheets itself).
platform::WindowConfig main_window(std::string_view title, WindowSize size);

// Names, version, identifier, scheme, window and development address.
void set_identity(platform::AppContext& app, const ProgramIdentity& program, std::string_view identifier);

// The page's Content-Security-Policy: the fixed directives in their order,
// with `script_hashes` added to script-src, `channel_origin` (when not empty)
// to connect-src and, when not empty, the asset protocol's local origin
// `asset_origin` to img-src, font-src and connect-src.
std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin,
                                    std::string_view asset_origin);

// The page's files served under that policy, with `script_hashes` (the
// shell's start-up scripts) allowed, and its commands checked against `grants`.
void serve_page(platform::AppContext& app, platform::EmbeddedFiles files, std::vector<std::string> script_hashes,
                GrantTable grants, std::string_view asset_origin);

}  // namespace velmo::ui
