// The test host: the app with no window, served over HTTP on a loopback
// address under a random per-run path prefix, for browsers and scripts that
// drive the real back end.
#include <fmt/format.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include "host/address.h"
#include "host/sse.h"
#include "shell/asset_scope.h"
#include "shell/builtin_groups.h"
#include "shell/channel.h"
#include "shell/events.h"
#include "shell/main_loop.h"
#include "shell/startup_scripts.h"
#include "host/test_host.h"

namespace platform {

namespace detail {
namespace {

constexpr std::string_view kBridgePath = "/__shell/bridge.js";
constexpr std::string_view kEventsPath = "/events";
constexpr std::string_view kIpcPath = "/ipc/";
constexpr std::string_view kAssetPath = "/asset/";
constexpr std::string_view kCannotPrintBrowserPage =
    "the test host cannot print the page open in the browser, only its own start page: print in the app's window";

// 16 URL-safe characters from 96 random bits.
std::string random_prefix() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

std::optional<std::string> unescape(std::string_view text) {
  GCharPtr out(g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr));
  if (!out) return std::nullopt;
  return std::string(out.get());
}

void respond_empty(SoupServerMessage* message, guint status) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, nullptr, SOUP_MEMORY_STATIC, nullptr, 0);
}

void respond_bytes(SoupServerMessage* message, guint status, const char* type, std::string_view bytes) {
  soup_server_message_set_status(message, status, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
}

// The reply's bytes become the body as they are, without a copy.
void respond_reply(SoupServerMessage* message, Reply reply) {
  const bool failed = reply.kind == Reply::Kind::Error;
  const char* type = reply.kind == Reply::Kind::Bytes ? "application/octet-stream" : "application/json";
  soup_server_message_set_status(message, failed ? SOUP_STATUS_BAD_REQUEST : SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_set_content_type(headers, type, nullptr);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  soup_message_body_truncate(body);
  g_autoptr(GBytes) data = body_taking(std::move(reply));
  soup_message_body_append_bytes(body, data);
}

// A command request waiting for its answer, which may come from any thread.
// The message's "finished" handler holds this record, so the record must let
// go of the message once it has finished: otherwise each holds the other and
// every message, with its reply body, lives until the process ends.
struct PendingRequest {
  GObjectPtr<SoupServerMessage> message;  // empty once answered or finished
};

class TestHost final : public Shell {
 public:
  TestHost(AppContext context, AppHooks hooks, OffscreenPrint print)
      : context_(std::move(context)), hooks_(std::move(hooks)), print_(std::move(print)), channel_(context_, hooks_),
        loop_(g_main_loop_new(g_main_context_default(), FALSE)) {
    channel_.add_group("event", event_group(events_, [this](std::string_view event, std::string payload) {
                         emit(event, std::move(payload));
                       }));
    channel_.add_group("window", null_group(window_commands()));
    channel_.add_group("dialog", null_group(dialog_commands()));
  }
  ~TestHost() override { g_main_loop_unref(loop_); }

  void emit(std::string_view event, std::string payload_json) override {
    if (!is_json(payload_json)) {
      fmt::print(stderr, "shell: event {} dropped: its payload is not JSON\n", event);
      return;
    }
    run_on_main([this, event = std::string(event), payload = std::move(payload_json)] { streams_.send(event, payload); });
  }
  void run_on_main(std::function<void()> task) override { post_to(g_main_context_default(), std::move(task)); }
  void present_main_window() override {}
  // The calls still being answered get their answers first, the one that
  // asked for the exit among them; a call that takes too long is not waited for.
  void exit(int code) override {
    run_on_main([this, code] {
      exit_code_ = code;
      if (std::exchange(exiting_, true)) return;
      if (commands_in_flight_ == 0) return g_main_loop_quit(loop_);
      exit_wait_ = g_timeout_add(kExitWaitMs, +[](gpointer self) -> gboolean {
        auto* host = static_cast<TestHost*>(self);
        host->exit_wait_ = 0;
        g_main_loop_quit(host->loop_);
        return G_SOURCE_REMOVE;
      }, this);
    });
  }
  const AppContext& context() const override { return context_; }
  // A page in a browser lives out of reach: printing its start page in an
  // offscreen view instead would answer success with the wrong picture, so
  // only a caller without a page of its own (a script) gets that print.
  void print_to_pdf(const PdfPrint& print, PdfPrintDone done) override {
    if (!print_) return Shell::print_to_pdf(print, std::move(done));
    if (!print.browser_page.empty()) return done(std::unexpected(std::string(kCannotPrintBrowserPage)));
    print_(origin_ + "/" + prefix_ + "/" + context_.window.url, print, std::move(done));
  }

  int run(std::string_view address) {
    auto listen_at = parse_loopback_address(address);
    if (!listen_at) {
      fmt::print(stderr, "test host: {}\n", listen_at.error());
      return 2;
    }
    if (sodium_init() < 0) {
      fmt::print(stderr, "test host: libsodium could not start\n");
      return 2;
    }
    if (hooks_.setup) {
      if (auto done = hooks_.setup(*this); !done) {
        fmt::print(stderr, "Failed to setup app: {}\n", done.error());
        return context_.setup_failed_exit_code;
      }
    }
    if (auto started = listen(listen_at->get()); !started) {
      fmt::print(stderr, "test host: {}\n", started.error());
      return 2;
    }
    std::fputs((origin_ + "/" + prefix_ + "\n").c_str(), stdout);
    std::fflush(stdout);

    guint term = g_unix_signal_add(SIGTERM, on_signal, this);
    guint interrupt = g_unix_signal_add(SIGINT, on_signal, this);
    g_main_loop_run(loop_);
    if (exit_wait_) g_source_remove(exit_wait_);
    g_source_remove(term);
    g_source_remove(interrupt);
    soup_server_disconnect(server_.get());
    return exit_code_;
  }

 private:
  static gboolean on_signal(gpointer self) {
    auto* host = static_cast<TestHost*>(self);
    host->exit_code_ = 0;
    g_main_loop_quit(host->loop_);
    return G_SOURCE_CONTINUE;
  }

  void command_finished() {
    --commands_in_flight_;
    if (exiting_ && commands_in_flight_ == 0) g_main_loop_quit(loop_);
  }

  std::expected<void, std::string> listen(GInetSocketAddress* address) {
    server_ = adopt(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
    soup_server_add_handler(server_.get(), nullptr, on_request, this, nullptr);
    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen(server_.get(), G_SOCKET_ADDRESS(address), static_cast<SoupServerListenOptions>(0), &error))
      return std::unexpected(fmt::format("cannot listen: {}", error->message));
    GSList* listeners = soup_server_get_listeners(server_.get());
    g_autoptr(GSocketAddress) bound = g_socket_get_local_address(G_SOCKET(listeners->data), &error);
    g_slist_free(listeners);
    if (!bound) return std::unexpected(fmt::format("cannot read the bound address: {}", error->message));
    origin_ = http_origin(G_INET_SOCKET_ADDRESS(bound));
    prefix_ = random_prefix();
    return {};
  }

  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
    static_cast<TestHost*>(self)->handle(message, path);
  }

  void handle(SoupServerMessage* message, std::string_view path) {
    // Outside the per-run prefix nothing exists, not even an error text.
    std::string root = "/" + prefix_;
    if (!path.starts_with(root) || (path.size() > root.size() && path[root.size()] != '/'))
      return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    std::string_view rest = path.substr(root.size());
    std::string_view method = soup_server_message_get_method(message);

    if (method == SOUP_METHOD_POST && rest.starts_with(kIpcPath)) return handle_command(message, rest.substr(kIpcPath.size()));
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    if (rest == kBridgePath)
      return respond_bytes(message, SOUP_STATUS_OK, "text/javascript; charset=utf-8", bridge_script().source);
    if (rest == kEventsPath) {
      if (!from_own_origin(message)) return respond_empty(message, SOUP_STATUS_FORBIDDEN);
      return streams_.open(message);
    }
    if (rest.starts_with(kIpcPath)) return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    if (rest.starts_with(kAssetPath)) return serve_install_file(message, rest.substr(kAssetPath.size()));
    serve_asset(message, rest.empty() ? "/" : rest);
  }

  // Browsers send Origin on cross-origin and on POST requests; a request from
  // a page of another origin must not reach the back end.
  bool from_own_origin(SoupServerMessage* message) const {
    const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    return origin == nullptr || origin == origin_;
  }

  // The page a browser sends a call from names itself (Referer) or at least
  // its origin; a script's call names neither.
  static std::string browser_page(SoupServerMessage* message) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    for (const char* name : {"Referer", "Origin"})
      if (const char* value = soup_message_headers_get_one(headers, name); value && *value) return value;
    return {};
  }

  void serve_asset(SoupServerMessage* message, std::string_view raw_path) {
    auto path = unescape(raw_path);
    if (!path) return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    if (!context_.resolve_asset) return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    ServedFile file = context_.resolve_asset(*path, origin_);
    if (file.content_type.starts_with("text/html")) {
      std::string script = fmt::format("<script src=\"/{}{}\"></script>", prefix_, kBridgePath);
      file.bytes = insert_into_head(prefix_root_paths(file.bytes, prefix_), label_meta(context_.window.label) + script);
    }
    if (file.csp)
      soup_message_headers_replace(soup_server_message_get_response_headers(message), "Content-Security-Policy",
                                   file.csp->c_str());
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, file.content_type.c_str(), SOUP_MEMORY_COPY, file.bytes.data(),
                                     file.bytes.size());
  }

  // "<base>/asset/<path, URI-encoded>": a file of the install in the asset
  // scope; anything else is refused.
  void serve_install_file(SoupServerMessage* message, std::string_view raw_path) {
    auto path = unescape(raw_path);
    auto file = path ? asset_in_scope(*path, context_.asset_roots) : std::nullopt;
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!file || !g_file_get_contents(file->c_str(), &bytes, &size, nullptr))
      return respond_empty(message, SOUP_STATUS_FORBIDDEN);
    std::string body(bytes, size);
    g_free(bytes);
    respond_bytes(message, SOUP_STATUS_OK, std::string(asset_content_type(file->string())).c_str(), body);
  }

  void handle_command(SoupServerMessage* message, std::string_view raw_name) {
    auto name = unescape(raw_name);
    if (!name || name->empty()) return respond_empty(message, SOUP_STATUS_NOT_FOUND);
    if (!from_own_origin(message))
      return respond_reply(message,
                           Reply::error(fmt::format(fmt::runtime(context_.channel_texts.foreign_caller), *name)));

    SoupMessageBody* request = soup_server_message_get_request_body(message);
    g_autoptr(GBytes) body = soup_message_body_flatten(request);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));

    auto pending = std::make_shared<PendingRequest>(PendingRequest{share(message)});
    g_signal_connect_data(
        message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer held) {
          (*static_cast<std::shared_ptr<PendingRequest>*>(held))->message.reset();
        }),
        new std::shared_ptr<PendingRequest>(pending),
        [](gpointer held, GClosure*) { delete static_cast<std::shared_ptr<PendingRequest>*>(held); },
        static_cast<GConnectFlags>(0));
    ++commands_in_flight_;
    g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                       static_cast<TestHost*>(self)->command_finished();
                     }), this);
    soup_server_message_pause(message);

    Call call{std::move(*name), std::string(data ? data : "", size), context_.window.label, true, browser_page(message)};
    channel_.route(std::move(call), [pending](Reply reply) {
      post_to(g_main_context_default(), [pending, reply = std::move(reply)]() mutable {
        GObjectPtr<SoupServerMessage> message = std::move(pending->message);
        if (!message) return;  // the client went away first
        respond_reply(message.get(), std::move(reply));
        soup_server_message_unpause(message.get());
      });
    });
  }

  AppContext context_;
  AppHooks hooks_;
  OffscreenPrint print_;
  EventHub events_;
  Channel channel_;
  GMainLoop* loop_;
  GObjectPtr<SoupServer> server_;
  EventStreams streams_;
  std::string origin_;
  std::string prefix_;
  int exit_code_ = 0;
  bool exiting_ = false;
  int commands_in_flight_ = 0;
  guint exit_wait_ = 0;
  static constexpr guint kExitWaitMs = 2000;
};

}  // namespace

int serve_test_host(AppContext context, AppHooks hooks, std::string_view address, OffscreenPrint print) {
  prepare_process();
  // Kept until the process ends: the app's own threads (markup loading, the
  // update loop) may still send events while the process is ending.
  auto* host = new TestHost(std::move(context), std::move(hooks), std::move(print));
  return host->run(address);
}

}  // namespace detail

int run_plain_test_host(AppContext context, AppHooks hooks, std::string_view address, int, char**) {
  return detail::serve_test_host(std::move(context), std::move(hooks), address, {});
}

}  // namespace platform
