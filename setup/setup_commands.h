#pragma once
// The five commands of the setup window's page: context, eula, install,
// open_app and open_page, and the "status" event.

#include <platform/shell.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "setup/installer_runner.h"
#include "setup/product.h"

namespace tallox::setup {

// What the window's commands read; built once before the window starts.
struct App {
  std::optional<std::string> testdir;
  Product preselect = Product::Velmo;
};

struct CommandEnv {
  App app;
  RunnerPlaces places;
  std::string versions_text;  // compiled in: {"ostrane": "…", "velmo": "…"}
  std::function<std::string_view(Product)> licence;
  std::string site;  // product pages are <site>/<id>
  platform::Shell* shell = nullptr;
  // Starts a program without waiting (argv, no shell); the error is the system's text.
  std::function<std::expected<void, std::string>(const std::vector<std::string>& argv,
                                                  const std::optional<std::string>& folder)>
      start;
};

// The `context` answer: preselected id, the versions (null when the text is
// no JSON) and which apps are installed, in this key order.
std::string context_json(Product preselect, std::string_view versions_text, bool ostrane_installed,
                         bool velmo_installed);

// Handles the page's command; false when the name is not one of the five.
bool setup_invoke(const CommandEnv& env, platform::Invocation& invocation);

// Starts argv[0] (looked up on PATH when it has no "/") in `folder`, not
// waited for; the child is reaped by GLib.
std::expected<void, std::string> start_program(const std::vector<std::string>& argv,
                                               const std::optional<std::string>& folder);

}  // namespace tallox::setup
