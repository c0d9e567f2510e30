#pragma once
// The setup's compiled-in configuration: who it is, its window, the page's
// security policy, its front-end files and what the page may call.

#include <platform/embedded_files.h>
#include <platform/shell.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallox::setup {

inline constexpr std::string_view kReleaseIdentifier = "io.tallox.setup";
inline constexpr std::string_view kTestIdentifier = "io.tallox.setup.test";
inline constexpr std::string_view kProductName = "Tallox Setup";
inline constexpr std::string_view kVersion = "1.0.0";
// Product pages are this address, "/" and the app's id.
inline constexpr std::string_view kProductSite = "https://tallox.com";

// The page's policy: five directives in this order, the shell's start-up
// script hashes in script-src and the command channel's origin in connect-src.
std::string setup_content_security_policy(std::span<const std::string> script_hashes,
                                          std::string_view channel_origin);

// The front end (generated from setup/ui's build).
platform::EmbeddedFiles setup_web_files();

// The whole context.
platform::AppContext setup_context(std::string_view identifier);

}  // namespace tallox::setup
