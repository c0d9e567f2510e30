// The desktop web-view application shell: one GTK window hosting a WebKitGTK
// view that shows the app's embedded page, a command channel from the page to
// the back end, and events from the back end to the page. The same app can
// instead be served to a browser by the test host (test builds only).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one window an app declares in its compiled-in configuration.
struct WindowConfig {
  std::string label;  // "main": commands, events and permissions address it by this
  std::string url;    // page inside the app's own front end, e.g. "index.html"
  std::string title;
  int width = 800, height = 600;          // logical pixels
  int min_width = 0, min_height = 0;      // logical pixels; 0 = none
  bool resizable = true;
  bool decorations = true;                // false: no system frame or title bar
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop = true;                  // files dropped on the page become events
  bool zoom_hotkeys = false;              // the web view's own Ctrl +/-/wheel zoom
};

// A file of the embedded front end, ready to serve.
struct ServedFile {
  std::string content_type;
  std::string bytes;                      // decompressed
  std::optional<std::string> csp;         // Content-Security-Policy header, HTML only
};

// Reply to one command: exactly one of these is sent per invocation.
struct Reply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string data;  // JSON text, raw bytes, or the one error text (not JSON-encoded)
  // Raw bytes kept in the buffer the app made them in (a rendered picture
  // runs to tens of megabytes, which a copy into `data` would double); when
  // not empty they are the reply's body instead of `data`.
  std::vector<std::uint8_t> buffer;

  static Reply json(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static Reply bytes(std::string raw) { return {Kind::Bytes, std::move(raw), {}}; }
  static Reply bytes(std::vector<std::uint8_t> raw) { return {Kind::Bytes, {}, std::move(raw)}; }
  static Reply error(std::string text) { return {Kind::Error, std::move(text), {}}; }

  std::string_view body() const {
    if (buffer.empty()) return data;
    return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
  }
};

// Sends the reply of one invocation. May be called from any thread, exactly once.
using Responder = std::function<void(Reply)>;

// One command call from the page.
struct Invocation {
  std::string command;     // as called, byte for byte
  std::string args_json;   // the JSON text of the argument object ("{}" when none)
  std::string window_label;
  Responder respond;
  // The test host: the address of the browser page that sent the call, which
  // the host serves but cannot see; empty for a script's call and in a window.
  std::string browser_page = {};
};

class Shell;

// The app's side, handed to the shell at start.
struct AppHooks {
  // The app's own commands (names not starting with "plugin:"). Returns false,
  // leaving the invocation untouched, when the name is not one of its commands;
  // the shell then answers with its own "not found" error.
  std::function<bool(Invocation&)> invoke;
  // Runs once on the main thread at the loop's first ready event, after the
  // window exists; an error ends the process ("Failed to setup app: " + text).
  std::function<std::expected<void, std::string>(Shell&)> setup;
  // A later launch of the same app hands over its arguments and working folder.
  std::function<void(Shell&, std::vector<std::string> args, std::string cwd)> on_second_instance;
};

// The channel's own refusals, as fmt patterns with the command name for {}.
// Each app's page knows its own wording.
struct ChannelTexts {
  std::string unknown_command = "command {} not found";
  std::string foreign_caller = "command {} refused: the caller is not the app's page";
};

// A page printed to a PDF file: the paper and its margins in millimetres
// (top, right, bottom, left), portrait, at scale 1, backgrounds printed.
struct PdfPrint {
  std::string dest;
  double width_mm = 210, height_mm = 297;
  double margins_mm[4] = {0, 0, 0, 0};
  std::string browser_page;  // the calling call's, see Invocation
};

// How a print to PDF ended: nothing, or the error text.
using PdfPrintDone = std::function<void(std::expected<void, std::string>)>;

// What an app is, as compiled into it.
struct AppContext {
  std::string product_name;   // "Velmo"
  std::string version;        // "0.2.1"
  std::string identifier;     // "com.quennid.velmo"; ends in ".test" in test builds
  std::string scheme;         // the app's own URI scheme, e.g. "velmo"
  WindowConfig window;
  std::optional<std::string> dev_url;  // development server; null in release builds
  // Resolves a request path (no query or fragment) to a file of the front end.
  // `channel_origin` is the origin of the command channel the page will use,
  // for the policy's connect-src.
  std::function<ServedFile(std::string_view path, std::string_view channel_origin)> resolve_asset;
  // Permission check of a built-in command ("plugin:group|command"): nullopt when
  // allowed, else the refusal text. `local` is true for the app's own page.
  std::function<std::optional<std::string>(std::string_view command, std::string_view window_label,
                                            bool local)> check_permission;
  ChannelTexts channel_texts;
  // The exit code of a failed set-up step.
  int setup_failed_exit_code = 1;
  // Folders of the install whose files the page may load by path through the
  // asset protocol: "asset://localhost/<path, URI-encoded>" in the window,
  // "<base>/asset/<path>" in the test host (the bridge's assetUrl makes
  // either). A path is served only when it lies inside one of them once its
  // links are resolved; a ".." step or any other path is refused.
  std::vector<std::string> asset_roots;
  // Test builds only: script sources the window adds to every frame of the
  // page at document end, so end-to-end tests can act from inside it.
  std::vector<std::string> test_user_scripts;
  // Test builds only: a PDF file every print of the page goes to, through the
  // print dialog answered by itself.
  std::optional<std::string> test_print_to;
  // Test builds only, with test_print_to: the self-answering dialog is first
  // turned to landscape, as a user choosing Landscape in it does.
  bool test_print_landscape_by_hand = false;
};

// The running shell, as the app's set-up step and commands see it.
class Shell {
 public:
  virtual ~Shell() = default;
  // Sends a named event with a JSON payload to every page that listens to it.
  // Thread-safe.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Runs `task` on the main thread (the event loop's). Thread-safe.
  virtual void run_on_main(std::function<void()> task) = 0;
  // Un-minimises, shows and focuses the main window (no-op without a window).
  virtual void present_main_window() = 0;
  // Ends the event loop; the process exits with `code`.
  virtual void exit(int code) = 0;
  virtual const AppContext& context() const = 0;
  // The paper orientation the next print dialog starts with (no-op without a
  // window). Main thread or not: the dialog reads it on the main thread.
  virtual void set_print_landscape(bool) {}
  // Prints the page the app shows to a PDF file without a dialog; `done` is
  // called once on the main thread, or never when the print never ends (the
  // caller keeps its own time limit). Main thread only. The test host prints
  // its start page in an offscreen web view.
  virtual void print_to_pdf(const PdfPrint& print, PdfPrintDone done) {
    done(std::unexpected(std::string("this shell cannot print to PDF")));
  }
};

// The SHA-256 sources ('sha256-…', quoted) of the start-up scripts the shell
// puts into every page, for the policy's script-src.
std::vector<std::string> startup_script_hashes();

// Settles what must be settled before the process starts threads or GTK:
// buffers of a megabyte and more (rendered pictures, replies of megabytes) go
// back to the system when freed instead of staying in the allocator's heaps,
// where they still count as the program's memory; and with no GPU, GTK starts
// without GL. Both runners call it; an app that starts threads or GTK before
// them calls it first.
void prepare_process();

// Runs `body` on a new thread named `name` with a stack of `stack_bytes` and
// waits for it; the error is the system's text when no such thread can be made.
std::expected<void, std::string> run_on_own_stack(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body);

// Test builds: the script named by the environment variable `variable`, when
// set, is added to every frame of the window's page (end-to-end tests look at
// the page from inside with it). A file that cannot be read is reported on
// standard error and left out.
void add_probe_script(AppContext& app, const char* variable);

// Whether the machine has a GPU render node. Without one every GL path is a
// software renderer, slower to start and to draw than the web view's own
// drawing on the processor.
bool gpu_present();

// Runs the app with its window and event loop on the calling (main) thread,
// keeping one instance per identifier. Returns the process exit code.
int run_window_app(AppContext context, AppHooks hooks, int argc, char** argv);

// Test builds: serves the app on `address` ("127.0.0.1:0" picks a port) under
// a random path prefix, with no window; prints the base address as the first
// line of standard output. Returns the process exit code.
int run_test_host(AppContext context, AppHooks hooks, std::string_view address, int argc, char** argv);

// The same test host without printing (print_to_pdf answers that this shell
// cannot print): it needs neither GTK nor WebKit, so a program that calls
// only this one, linked with --as-needed, does not load them.
int run_plain_test_host(AppContext context, AppHooks hooks, std::string_view address, int argc, char** argv);

}  // namespace platform
