/*
 * Runs the app's main window from launch to exit code. GTK application signals lead to start(),
 * which builds the window and its web view once, then calls the app's set-up hook; later launches
 * present the window or pass on their arguments. Events travel from native code to the page:
 * emit() wraps them in a script and queues it on the main loop, where the view and its listeners
 * are checked. The window and view pointers are null before the build and again after the window
 * is destroyed, so code that can run late tests them first.
 */
#include "shell/window.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/main_loop.h"
#include "shell/print_to_pdf.h"

namespace platform::detail {

namespace {

// "http://localhost:5194/" → "http://localhost:5194".
std::string origin_of(std::string_view uri) {
  // In the example "://" is at 4 and the search from 7 finds the slash at 21, so 21 characters are
  // kept. With no slash after the host the whole text is returned.
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::string(uri);
  auto path = uri.find('/', scheme_end + 3);
  return std::string(uri.substr(0, path));
}

bool has_origin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}


}  // namespace

// The parameters are moved from, so the later initialisers read the members instead. Members are
// initialised in the order of their declaration, so `context_` and `hooks_` must stay declared
// ahead of those built from them.
WindowShell::WindowShell(AppContext context, AppHooks hooks, WindowOptions options)
    : context_(std::move(context)), hooks_(std::move(hooks)), options_(std::move(options)), channel_(context_, hooks_),
      app_origin_(context_.scheme + "://localhost"),
      dev_origin_(context_.dev_url ? origin_of(*context_.dev_url) : std::string()) {
  channel_.add_group("event", event_group(events_, [this](std::string_view event, std::string payload) {
                       emit(event, std::move(payload));
                     }));
  channel_.add_group("window", window_group(*this));
  channel_.add_group("dialog", dialog_group(*this));
}

WindowShell::~WindowShell() {
  // The window's "destroy" handler clears the pointer, so a window the user has already closed is
  // not destroyed twice.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool WindowShell::is_app_origin(std::string_view origin) const {
  // The test for an empty dev origin matters: a request without an Origin header arrives here as
  // "", which would otherwise equal the unset dev origin.
  return origin == app_origin_ || (!dev_origin_.empty() && origin == dev_origin_);
}

bool WindowShell::is_app_uri(std::string_view uri) const {
  return has_origin(uri, app_origin_) || has_origin(uri, dev_origin_);
}

int WindowShell::run(int argc, char** argv) {
  // Checked first because GTK creates no application for an invalid identifier.
  if (!g_application_id_is_valid(context_.identifier.c_str())) {
    fmt::print(stderr, "{} is not a valid application identifier\n", context_.identifier);
    return 1;
  }
  // With the command-line flag each launch is reported to on_command_line(). Without single
  // instance, the non-unique flag makes every launch an application of its own, so none is handed
  // over.
  const auto flags = static_cast<GApplicationFlags>(
      G_APPLICATION_HANDLES_COMMAND_LINE | (options_.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  app_ = adopt(gtk_application_new(context_.identifier.c_str(), flags));
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  // A code set by exit() or by a failed set-up wins over GLib's status; a code of 0 leaves that
  // status in place.
  return exit_code_ != 0 ? exit_code_ : status;
}

int WindowShell::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self_ptr) {
  auto& self = *static_cast<WindowShell*>(self_ptr);
  if (!g_application_command_line_get_is_remote(line)) {
    // Set-up runs inside start(), so a failure has already stored its exit code when the next line
    // reads it.
    self.start();
    return self.exit_code_;
  }
  // A later launch: it hands over its arguments and ends with this status.
  int argc = 0;
  // GLib returns a copy of the arguments, which is freed once the strings are in `args`.
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const char* cwd = g_application_command_line_get_cwd(line);
  if (self.hooks_.on_second_instance) self.hooks_.on_second_instance(self, std::move(args), cwd ? cwd : "");
  return 0;
}

void WindowShell::on_activate(GApplication*, gpointer self_ptr) { static_cast<WindowShell*>(self_ptr)->start(); }

void WindowShell::start() {
  if (started_) return present_main_window();
  // Set before the build and the set-up hook, so an activation that arrives during either presents
  // the window instead of building a second one.
  started_ = true;
  build_window();
  // Commands arrive through this same loop, so none reaches the app before
  // its set-up step has returned.
  if (hooks_.setup) {
    if (auto done = hooks_.setup(*this); !done) {
      fmt::print(stderr, "Failed to setup app: {}\n", done.error());
      exit_code_ = context_.setup_failed_exit_code;
      if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
      g_application_quit(G_APPLICATION(app_.get()));
    }
  }
}

// The order counts: the extensions folder and the schemes are set on the context before the view
// is created, and the signals are connected before the first load.
void WindowShell::build_window() {
  const WindowConfig& config = context_.window;
  if (options_.web_data_folder) {
    const char* folder = options_.web_data_folder->c_str();
    GObjectPtr<WebKitWebsiteDataManager> data = adopt(webkit_website_data_manager_new(
        "base-data-directory", folder, "base-cache-directory", folder, nullptr));
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  } else {
    web_context_ = adopt(webkit_web_context_new());
  }
  std::string extensions = web_extensions_folder();
  if (!extensions.empty() && g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR))
    webkit_web_context_set_web_extensions_directory(web_context_.get(), extensions.c_str());
  register_schemes(web_context_.get(), *this);

  window_ = GTK_WINDOW(gtk_application_window_new(app_.get()));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable);
  // One positive minimum is enough to set the hint; the other then stays 0 and does not limit its
  // side.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (!config.decorations) {
    // Client-side decoration with an empty, hidden title bar: no system
    // frame, but the resize edges and the shadow stay.
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Keeps the gtk_widget_show_all() call below from making the bar visible.
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_window_set_titlebar(window_, bar);
    if (!config.shadow) {
      g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, "decoration { box-shadow: none; }", -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }
  gtk_window_set_focus_on_map(window_, config.focus);
  if (options_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  view_ = create_web_view(web_context_.get(), *this);
  handover_.watch(view_);
  // The hints bound the whole window; the view's own minimum keeps the page
  // itself at least that large whatever frame or border the window has.
  gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width > 0 ? config.min_width : -1,
                              config.min_height > 0 ? config.min_height : -1);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (config.drag_drop) connect_file_drops(view_, *this);
  connect_printing(view_, *this);

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto& shell = *static_cast<WindowShell*>(self);
                     // Tasks already queued by emit() or exit() may still run after this, and they
                     // skip the page or window when they find null.
                     shell.window_ = nullptr;
                     shell.view_ = nullptr;
                   }),
                   this);
  // Closing waits for the page when it listens for the close request.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto& shell = *static_cast<WindowShell*>(self);
                     // FALSE lets GTK go on and destroy the window. TRUE keeps it open, and
                     // closing is then up to whoever handles the event.
                     if (!shell.events_.listened("shell:close-requested")) return FALSE;
                     shell.emit("shell:close-requested", "null");
                     return TRUE;
                   }),
                   this);
  auto resized = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    static_cast<WindowShell*>(self)->send_resized_if_changed();
    return FALSE;
  };
  // Connected to run after GTK's own handlers, so the size and state read there are already
  // updated.
  g_signal_connect_after(window_, "configure-event", G_CALLBACK(resized), this);
  g_signal_connect_after(window_, "window-state-event", G_CALLBACK(resized), this);

  if (config.maximized) gtk_window_maximize(window_);
  if (config.fullscreen) gtk_window_fullscreen(window_);
  std::string start = context_.dev_url ? *context_.dev_url : app_origin_ + "/" + config.url;
  webkit_web_view_load_uri(view_, start.c_str());
  name_desktop_font(view_);
  // A window configured as hidden still gets its view shown, because present_main_window() later
  // shows only the window and the page would stay invisible inside it.
  if (config.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  else gtk_widget_show(GTK_WIDGET(view_));
}

// Sizes are sent in device pixels: 800 by 600 at scale 2 is reported as 1600 by 1200. Configure
// events also come when the window merely moves, so an unchanged size is dropped.
void WindowShell::send_resized_if_changed() {
  if (!window_) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  bool maximized = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED);
  Size now{width * scale, height * scale, maximized};
  if (now == last_size_) return;
  // Stored even when nobody listens, so a page that subscribes later hears of the next change, not
  // of the current size.
  last_size_ = now;
  if (!events_.listened("shell:resized")) return;
  emit("shell:resized", nlohmann::json{{"width", now.width}, {"height", now.height}, {"maximized", now.maximized}}.dump());
}

void WindowShell::emit(std::string_view event, std::string payload_json) {
  if (!is_json(payload_json)) {
    fmt::print(stderr, "shell: event {} dropped: its payload is not JSON\n", event);
    return;
  }
  // Name and payload travel as JSON string literals: the page parses the
  // payload itself, so no text of an event is ever run as script.
  std::string script = fmt::format("window.__SHELL_EVENTS__ && window.__SHELL_EVENTS__.dispatch({}, {});",
                                   nlohmann::json(event).dump(), nlohmann::json(payload_json).dump());
  // The view and the listeners are tested when the task runs, not when it is queued, since the
  // window may close or the page reload in between.
  run_on_main([this, event = std::string(event), script = std::move(script)] {
    if (!view_ || !events_.listened(event)) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void WindowShell::print_to_pdf(const PdfPrint& print, PdfPrintDone done) {
  print_view_to_pdf(view_, print, std::move(done));
}

// GTK and WebKit calls belong on the main thread; code on other threads has to reach them through
// here.
void WindowShell::run_on_main(std::function<void()> task) { post_to(g_main_context_default(), std::move(task)); }

void WindowShell::present_main_window() {
  // The application can still be activated after its window was destroyed.
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void WindowShell::exit(int code) {
  run_on_main([this, code] {
    // The code is stored before quitting, because run() reads it as soon as the main loop returns.
    exit_code_ = code;
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    if (app_) g_application_quit(G_APPLICATION(app_.get()));
  });
}

// The cast is unchecked, so both accessors require a Shell that really is a WindowShell. Both
// return null once the window is destroyed.
GtkWindow* window_of(Shell& shell) { return static_cast<WindowShell&>(shell).window(); }
WebKitWebView* web_view_of(Shell& shell) { return static_cast<WindowShell&>(shell).view(); }

}  // namespace platform::detail

namespace platform {

int run_window_app(AppContext context, AppHooks hooks, WindowOptions options, int argc, char** argv) {
  // Comes before the shell is constructed and before GTK is started by run().
  prepare_process();
  // Kept until the process ends: the app's own threads (markup loading, the
  // update loop) may still send events while the process is ending.
  auto* shell = new detail::WindowShell(std::move(context), std::move(hooks), std::move(options));
  return shell->run(argc, argv);
}

int run_window_app(AppContext context, AppHooks hooks, int argc, char** argv) {
  return run_window_app(std::move(context), std::move(hooks), WindowOptions{}, argc, argv);
}

}  // namespace platform
