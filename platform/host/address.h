// The test host's listening address: loopback only.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>
#include <string_view>

#include "shell/gobject_ptr.h"

namespace platform::detail {

// Parses "127.0.0.1:0", "[::1]:8080" or "localhost:0" (port 0 picks one).
// Any address that is not a loopback address is refused.
std::expected<GObjectPtr<GInetSocketAddress>, std::string> parse_loopback_address(std::string_view address);

// "http://127.0.0.1:PORT" or "http://[::1]:PORT".
std::string http_origin(GInetSocketAddress* address);

}  // namespace platform::detail
