// The real window under a (virtual) display: its configuration, the page's
// command channel and events, the policy, and who may call.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/desktop_font.h"
#include "shell/window.h"
#include "tests/support/child_process.h"
#include "tests/support/page_driver.h"
#include "tests/support/test_app.h"

namespace platform::testing {
namespace {

using json = nlohmann::json;

// Application identifiers unique to this process, so tests running side by
// side on one session bus never meet as "instances" of each other.
std::string unique_identifier(std::string_view name) {
  static int count = 0;
  return "org.tallox.platformtest." + std::string(name) + ".p" + std::to_string(getpid()) + "n" +
         std::to_string(++count) + ".test";
}

class WindowTest : public ::testing::Test {
 protected:
  // Runs the window app; `steps` runs once the page has loaded, then the app
  // exits. Returns the app's exit code.
  int run(const std::function<void(Shell&, WebKitWebView*)>& steps) {
    app_ = make_test_app(unique_identifier("window"));
    app_->on_ready = [&](Shell& shell) {
      WebKitWebView* view = detail::web_view_of(shell);
      EXPECT_TRUE(wait_for_page(view));
      steps(shell, view);
      shell.exit(0);
    };
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    return run_window_app(app_->context, app_->hooks, 1, argv);
  }

  std::unique_ptr<TestApp> app_;
};

TEST_F(WindowTest, FollowsItsConfiguration) {
  int code = run([](Shell& shell, WebKitWebView* view) {
    GtkWindow* window = detail::window_of(shell);
    EXPECT_STREQ(gtk_window_get_title(window), "Shell Test");
    EXPECT_STREQ(webkit_web_view_get_uri(view), "shelltest://localhost/index.html");
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 700);
    // Frameless through an empty, hidden title bar: the window stays decorated
    // by the client, so its resize edges remain.
    GtkWidget* bar = gtk_window_get_titlebar(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(bar));
    EXPECT_TRUE(gtk_window_get_decorated(window));
    // Smaller than the minimum is not possible.
    gtk_window_resize(window, 200, 100);
    turn_loop_until([&] {
      gtk_window_get_size(window, &width, &height);
      return width != 900 || height != 700;
    });
    gtk_window_get_size(window, &width, &height);
    EXPECT_GE(width, 500);
    EXPECT_GE(height, 340);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 340);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(WindowTest, CommandsRoundTripFromThePage) {
  run([this](Shell&, WebKitWebView* view) {
    EXPECT_EQ(run_in_page(view, "return window.__SHELL__.label;"), "main");
    EXPECT_EQ(run_in_page(view, "return await window.__SHELL__.invoke('echo', {a: [1, 'x'], b: null});"),
              json::parse(R"({"a":[1,"x"],"b":null})"));
    EXPECT_EQ(run_in_page(view, "const b = await window.__SHELL__.invoke('bytes'); return Array.from(new Uint8Array(b));"),
              json::parse("[0,1,2,255]"));
    // Replies of megabytes (a moved selection of thousands of markups) arrive whole.
    EXPECT_EQ(run_in_page(view,
                          "const s = 'a\\u00e9b'.repeat(2000000);"
                          "const r = await window.__SHELL__.invoke('echo', {s}); return [r.s.length, r.s === s];"),
              json::parse("[6000000,true]"));
    const std::pair<const char*, const char*> refusals[] = {
        {"fail", "it failed"},
        {"nope", "command nope not found"},
        {"plugin:window|maximize", "Command plugin:window|maximize not allowed by ACL"},
        {"plugin:tray|new", "plugin tray not found"},
        {"plugin:window|fly", "Command fly not found"},
    };
    for (auto [command, text] : refusals)
      EXPECT_EQ(run_in_page(view, fmt::format("return await window.__SHELL__.invoke('{}');", command)),
                (json{{"thrown", text}}))
          << command;
    EXPECT_EQ(run_in_page(view, "return await window.__SHELL__.invoke('plugin:window|is_maximized');"), false);
    EXPECT_EQ(run_in_page(view, "return await window.__SHELL__.invoke('plugin:window|title');"), "Shell Test");
    EXPECT_EQ(run_in_page(view, "return await window.__SHELL__.invoke('later');"), "later");
    EXPECT_EQ(app_->app_calls, 5);
  });
}

// The window lets go of a reply once the page has it: pictures of many
// megabytes, asked for again and again, must not pile up in the program.
// They arrive whole, and the page may write into what it was given.
TEST_F(WindowTest, LetsGoOfEachReplyOnceSent) {
  run([](Shell&, WebKitWebView* view) {
    constexpr std::size_t kMiB = 1 << 20;
    // Every 4 KiB page of the picture starts with its own number.
    const std::string picture =
        "const b = await window.__SHELL__.invoke('picture', {mib: 8}); const u = new Uint8Array(b);"
        "let wrong = 0; for (let i = 0; i < u.length; i += 4096) if (u[i] !== ((i >> 12) & 255)) ++wrong;"
        "u[0] = 7; return [b.byteLength, wrong, u[0]];";
    ASSERT_EQ(run_in_page(view, picture), json::parse("[8388608,0,7]"));
    const std::size_t before = resident_bytes();
    for (int i = 0; i < 24; ++i) ASSERT_EQ(run_in_page(view, picture), json::parse("[8388608,0,7]"));
    const std::size_t after = resident_bytes();
    EXPECT_LT(after, before + 3 * 8 * kMiB) << "before " << before / kMiB << " MiB, after " << after / kMiB << " MiB";
  });
}

TEST_F(WindowTest, PolicyAdmitsOnlyTheAppsScripts) {
  run([](Shell&, WebKitWebView* view) {
    // The page's own script ran, its inline one did not; the shell's start-up
    // scripts run under the same policy.
    EXPECT_EQ(run_in_page(view, "return window.pageScriptRan === true;"), true);
    EXPECT_EQ(run_in_page(view, "return typeof window.inlineRan;"), "undefined");
    EXPECT_EQ(run_in_page(view, "return typeof window.__SHELL__.invoke;"), "function");
    EXPECT_EQ(run_in_page(view, "return document.querySelector('meta[name=shell-label]').content;"), "main");
  });
}

TEST_F(WindowTest, NamesTheDesktopFontToThePage) {
  run([](Shell&, WebKitWebView* view) {
    std::optional<std::string> family = detail::desktop_font_family();
    ASSERT_TRUE(family.has_value());
    // The user sheet reaches the page, whatever its own policy.
    EXPECT_EQ(run_in_page(view, "return getComputedStyle(document.documentElement).getPropertyValue('--desktop-font').trim();"),
              fmt::format("\"{}\", system-ui, sans-serif", *family));
  });
}

TEST_F(WindowTest, NavigationStaysInsideTheApp) {
  run([](Shell&, WebKitWebView* view) {
    // Asked by the page and by the embedder: both refused, so the document
    // that set the mark is still the one shown once loading has settled.
    run_in_page(view, "window.stillHere = true; location.href = 'http://127.0.0.1:9/elsewhere'; return null;");
    run_in_page(view, "return null;");
    webkit_web_view_load_uri(view, "https://example.invalid/");
    EXPECT_TRUE(turn_loop_until([&] { return !webkit_web_view_is_loading(view); }));
    EXPECT_EQ(run_in_page(view, "return window.stillHere === true && location.href;"), "shelltest://localhost/index.html");
    // Inside the app a navigation goes ahead.
    run_in_page(view, "location.href = '/index.html?again'; return null;");
    EXPECT_TRUE(turn_loop_until([&] {
      return std::string_view(webkit_web_view_get_uri(view)) == "shelltest://localhost/index.html?again" &&
             !webkit_web_view_is_loading(view);
    }));
    EXPECT_TRUE(wait_for_page(view));
    EXPECT_EQ(run_in_page(view, "return typeof window.stillHere;"), "undefined");
  });
}

TEST_F(WindowTest, CallsFromAnotherOriginAreNotDispatched) {
  run([this](Shell&, WebKitWebView* view) {
    // A sandboxed frame has an origin of its own; it tries the channel directly.
    auto answer = run_in_page(view, R"(
      return await new Promise((resolve) => {
        addEventListener('message', (e) => resolve(e.data), {once: true});
        const frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts';
        frame.src = '/frame.html';
        document.body.append(frame);
      });)");
    EXPECT_EQ(app_->app_calls, 0) << answer.dump();
    if (answer.contains("status")) {
      EXPECT_GE(answer["status"].get<int>(), 400) << answer.dump();
      EXPECT_EQ(json::parse(answer["text"].get<std::string>()), "command echo refused: the caller is not the app's page");
    } else {
      EXPECT_TRUE(answer.contains("failed")) << answer.dump();
    }
    // The page itself still may.
    EXPECT_EQ(run_in_page(view, "return await window.__SHELL__.invoke('echo', {});"), json::object());
    EXPECT_EQ(app_->app_calls, 1);
  });
}

TEST_F(WindowTest, EventsReachListeningPages) {
  run([](Shell& shell, WebKitWebView* view) {
    // The back end emits from a worker thread; the page's handler gets the payload.
    auto got = run_in_page(view, R"(
      const shell = window.__SHELL__;
      const received = new Promise(async (resolve) => {
        window.stopPing = await shell.listen('ping', resolve);
        await shell.invoke('emit', {event: 'ping', payload: {n: 7, text: "a\"b</script>"}});
      });
      return await received;)");
    EXPECT_EQ(got, json::parse(R"({"n":7,"text":"a\"b</script>"})"));

    // Closing asks a listening page instead of closing.
    run_in_page(view, R"(
      window.closeAsked = 0;
      await window.__SHELL__.listen('shell:close-requested', () => { window.closeAsked += 1; });
      return null;)");
    GtkWindow* window = detail::window_of(shell);
    gtk_window_close(window);
    EXPECT_TRUE(turn_loop_until([&] { return run_in_page(view, "return window.closeAsked;") == 1; }));
    ASSERT_NE(detail::window_of(shell), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
    // The page decides: destroy closes for good.
    run_in_page(view, "window.__SHELL__.invoke('plugin:window|destroy'); return null;");
    EXPECT_TRUE(turn_loop_until([&] { return detail::window_of(shell) == nullptr; }));
  });
}

// The native message dialog open on top of the window, if any.
GtkMessageDialog* open_message_dialog() {
  GtkMessageDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_MESSAGE_DIALOG(item->data);
  g_list_free(windows);
  return found;
}

TEST_F(WindowTest, ConfirmAsksWithANativeDialog) {
  run([](Shell&, WebKitWebView* view) {
    for (auto [response, expected] : {std::pair{GTK_RESPONSE_OK, true}, std::pair{GTK_RESPONSE_CANCEL, false}}) {
      webkit_web_view_evaluate_javascript(view, "window.answer = confirm('Discard the changes?');", -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      GtkMessageDialog* dialog = nullptr;
      ASSERT_TRUE(turn_loop_until([&] { return (dialog = open_message_dialog()) != nullptr; }));
      g_autofree char* text = nullptr;
      g_object_get(dialog, "text", &text, nullptr);
      EXPECT_STREQ(text, "Discard the changes?");
      gtk_dialog_response(GTK_DIALOG(dialog), response);
      EXPECT_TRUE(turn_loop_until([&] { return run_in_page(view, "return window.answer;") == expected; }));
    }
  });
}

GtkFileChooserDialog* open_file_dialog() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
  g_list_free(windows);
  return found;
}

TEST_F(WindowTest, SaveAndOpenDialogsAnswerThePage) {
  g_autofree char* folder = g_dir_make_tmp("shell-dialog-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  std::string target = std::string(folder) + "/plan.pdf";
  run([&](Shell&, WebKitWebView* view) {
    const std::string call = fmt::format(
        "window.saved = undefined; window.__SHELL__.invoke('plugin:dialog|save', {{defaultPath: {}, "
        "filters: [{{name: 'PDF', extensions: ['pdf']}}]}}).then((p) => window.saved = p); return null;",
        json(target).dump());
    run_in_page(view, call);
    GtkFileChooserDialog* dialog = nullptr;
    ASSERT_TRUE(turn_loop_until([&] { return (dialog = open_file_dialog()) != nullptr; }));
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "plan.pdf");
    // The chooser loads its folder asynchronously; a person answers only once it shows.
    EXPECT_TRUE(turn_loop_until([&] {
      g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      return file && target == file;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(turn_loop_until([&] { return run_in_page(view, "return window.saved ?? null;") == target; }));
    ASSERT_TRUE(turn_loop_until([&] { return open_file_dialog() == nullptr; }));

    run_in_page(view, "window.opened = 'pending'; window.__SHELL__.invoke('plugin:dialog|open', {multiple: true})"
                      ".then((p) => window.opened = p); return null;");
    ASSERT_TRUE(turn_loop_until([&] { return (dialog = open_file_dialog()) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(turn_loop_until([&] { return run_in_page(view, "return window.opened;").is_null(); }));
  });
  rmdir(folder);
}

TEST_F(WindowTest, FailedSetupEndsTheApp) {
  app_ = make_test_app(unique_identifier("setup"));
  app_->hooks.setup = [](Shell&) -> std::expected<void, std::string> { return std::unexpected("no settings folder"); };
  char name[] = "platform_tests";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  int code = run_window_app(app_->context, app_->hooks, 1, argv);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_NE(errors.find("Failed to setup app: no settings folder\n"), std::string::npos) << errors;
}

TEST(WindowSingleInstance, SecondLaunchHandsOverAndEnds) {
  std::string identifier = unique_identifier("single");
  ChildProcess first({PLATFORM_TEST_APP, "window", identifier});
  ASSERT_EQ(first.read_line(), "ready");
  std::string cwd = std::filesystem::current_path();
  ChildProcess second({PLATFORM_TEST_APP, "window", identifier, "plan.pdf", "--compare"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.read_line(), fmt::format("second {} window {} plan.pdf --compare | {}", PLATFORM_TEST_APP, identifier, cwd));
}

}  // namespace
}  // namespace platform::testing
