// The two URI schemes of the window: the app's own, serving its front end,
// and "ipc", the command channel the page calls with fetch().
#include <fmt/format.h>

#include "shell/asset_scope.h"
#include "shell/main_loop.h"
#include "shell/startup_scripts.h"
#include "shell/window.h"

namespace platform::detail {

namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAssetScheme = "asset";
// The policy's connect-src names the channel by this origin too.
constexpr std::string_view kChannelOrigin = "http://ipc.localhost";

// "scheme://localhost/a/b?q#f" → "/a/b", percent-decoded; nullopt when the
// decoded path would hold a NUL.
std::optional<std::string> request_path(std::string_view uri) {
  auto start = uri.find("://");
  start = start == std::string_view::npos ? 0 : uri.find('/', start + 3);
  if (start == std::string_view::npos) return std::string("/");
  std::string_view path = uri.substr(start);
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
  // ending it.
  path = path.substr(0, path.find_first_of("?#"));
  GCharPtr decoded(g_uri_unescape_segment(path.data(), path.data() + path.size(), nullptr));
  if (!decoded) return std::nullopt;
  return std::string(decoded.get());
}

// Takes over `data`: the stream reads the reply's own buffer.
void finish(WebKitURISchemeRequest* request, guint status, const char* type, GBytes* data,
            SoupMessageHeaders* headers) {
  // The stream holds its own reference to the bytes, so the caller's is dropped once the stream
  // exists. The response takes over `headers` in the same way: a header set serves one reply, and
  // callers must not free or reuse it.
  const auto size = static_cast<gint64>(g_bytes_get_size(data));
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  g_bytes_unref(data);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // The header set, when given, replaces the response's headers: the
  // content type goes into it too.
  if (headers && type) soup_message_headers_replace(headers, "Content-Type", type);
  if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
  if (type) webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish(WebKitURISchemeRequest* request, guint status, const char* type, std::string bytes,
            SoupMessageHeaders* headers) {
  finish(request, status, type, bytes_taking(std::move(bytes)), headers);
}

// A path that does not decode, or a context with no resolver, ends in a 404 without headers.
// Whatever the resolver returns goes out as 200, with its policy header when it has one, and HTML
// also gets the window's label marker.
void serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  auto& shell = *static_cast<WindowShell*>(self);
  auto path = request_path(webkit_uri_scheme_request_get_uri(request));
  if (!path || !shell.context().resolve_asset) return finish(request, 404, nullptr, std::string(), nullptr);
  ServedFile file = shell.context().resolve_asset(*path, kChannelOrigin);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (file.csp) soup_message_headers_replace(headers, "Content-Security-Policy", file.csp->c_str());
  // A prefix test, because the type may carry a parameter, as in "text/html; charset=utf-8".
  if (file.content_type.starts_with("text/html"))
    file.bytes = insert_into_head(file.bytes, label_meta(shell.context().window.label));
  finish(request, 200, file.content_type.c_str(), std::move(file.bytes), headers);
}

// CORS: the page's origin may read the channel's answers.
SoupMessageHeaders* channel_headers(std::string_view origin) {
  // The caller's origin is echoed instead of a fixed one, since the page may come from the app's
  // scheme or from the dev server. Refusals carry these headers too, so their presence does not
  // mean that a call was accepted.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(origin).c_str());
  soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Content-Type, X-Shell-Label");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "Vary", "Origin");
  return headers;
}

void answer(WindowShell& shell, WebKitURISchemeRequest* request, const std::string& origin, Reply reply) {
  // The handover is offered the reply first. If it returns a number, the page gets only that
  // number, marked by its own content type; otherwise the reply itself is the body, which is why
  // it is not moved here.
  if (auto number = shell.handover().send(shell.view(), reply))
    return finish(request, 200, kHandedOverType, std::to_string(*number), channel_headers(origin));
  const guint status = reply.kind == Reply::Kind::Error ? 400 : 200;
  const char* type = reply.kind == Reply::Kind::Bytes ? "application/octet-stream" : "application/json";
  finish(request, status, type, body_taking(std::move(reply)), channel_headers(origin));
}

// Reads a request body to its end, then hands it on (on the main thread).
void read_body(GInputStream* body, std::function<void(std::string)> done) {
  // With no body stream, `done` runs at once, before this function returns; otherwise it runs
  // later from the main loop. Callers must cope with both.
  if (!body) return done({});
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  // The C callback carries a single pointer, so the function is put on the heap here and taken
  // back by the unique_ptr in the callback, which frees it after the call.
  auto* held = new std::function<void(std::string)>(std::move(done));
  g_output_stream_splice_async(
      sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* sink, GAsyncResult* result, gpointer held) {
        std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(held));
        g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), result, nullptr);
        // The bytes can be stolen only from a closed stream, which is why the splice is told to
        // close its target.
        g_autoptr(GBytes) bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
        gsize size = 0;
        // The data pointer is null when the body was empty, hence the fallback to "" below.
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        g_object_unref(sink);
        (*done)(std::string(data ? data : "", size));
      },
      held);
}

// Runs one command call: preflight, caller check, body, routing, answer. The last three steps are
// asynchronous, so what they need is captured by value, apart from the shell, which must outlive
// every open request.
void handle_command(WebKitURISchemeRequest* request, gpointer self) {
  auto& shell = *static_cast<WindowShell*>(self);
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin_header = request_headers ? soup_message_headers_get_one(request_headers, "Origin") : nullptr;
  std::string origin = origin_header ? origin_header : "";
  std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  // A preflight is answered before the caller check and runs no command.
  if (method == "OPTIONS") return finish(request, 204, nullptr, std::string(), channel_headers(origin));

  auto name = request_path(webkit_uri_scheme_request_get_uri(request));
  // "/save" becomes "save"; a bare "/" or a path that does not decode becomes an empty name, which
  // is refused below.
  std::string command = name && name->size() > 1 ? name->substr(1) : std::string();
  // Only the app's own page, in the window's main frame, may call.
  WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
  const char* page = caller ? webkit_web_view_get_uri(caller) : nullptr;
  // The view's address tells which document fills the window, and the Origin header tells which
  // one sent the request. A frame of another origin inside the app's page passes the first test
  // and fails the second, as does a request without the header.
  bool local = caller == shell.view() && page && shell.is_app_uri(page) && shell.is_app_origin(origin);
  if (method != "POST" || command.empty() || !local)
    return answer(shell, request, origin,
                  Reply::error(fmt::format(fmt::runtime(shell.context().channel_texts.foreign_caller), command)));

  // This reference keeps the request alive until the answer is sent and is dropped right after it.
  // The route callback therefore has to run exactly once: without it the request leaks and the
  // page keeps waiting, and a second run would use a released request.
  g_object_ref(request);
  read_body(webkit_uri_scheme_request_get_http_body(request),
            [&shell, request, origin, command = std::move(command)](std::string body) mutable {
              Call call{std::move(command), std::move(body), shell.context().window.label, true};
              shell.channel().route(std::move(call), [&shell, request, origin](Reply reply) {
                // The reply is posted to the main context, so the request is finished there
                // whichever thread the command answered on.
                post_to(g_main_context_default(), [&shell, request, origin, reply = std::move(reply)]() mutable {
                  answer(shell, request, origin, std::move(reply));
                  g_object_unref(request);
                });
              });
            });
}

}  // namespace

// "asset://localhost/<path, URI-encoded>": a file of the install in the
// asset scope, readable by the app's page; anything else is refused.
void serve_install_file(WebKitWebContext*, WebKitURISchemeRequest* request, WindowShell& shell) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", shell.app_origin().c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  auto path = request_path(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::filesystem::path> file;
  // Only the slash after the host is removed, so "//opt/a.png" becomes the absolute path
  // "/opt/a.png".
  if (path && path->size() > 1) file = asset_in_scope(std::string_view(*path).substr(1), shell.context().asset_roots);
  gchar* bytes = nullptr;
  gsize size = 0;
  // A path outside the scope and a file that cannot be read get the same 403. The read is tried
  // only once the scope check has given a path.
  if (!file || !g_file_get_contents(file->c_str(), &bytes, &size, nullptr))
    return finish(request, 403, nullptr, std::string(), headers);
  finish(request, 200, std::string(asset_content_type(file->string())).c_str(), g_bytes_new_take(bytes, size), headers);
}

// Has to run before the view loads its first page. The handlers keep a bare pointer to the shell,
// so the shell must outlive the context.
void register_schemes(WebKitWebContext* context, WindowShell& shell) {
  const std::string& scheme = shell.context().scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, &shell, nullptr);
  webkit_web_context_register_uri_scheme(context, kIpcScheme, handle_command, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Without asset roots the scheme is not registered at all.
  if (!shell.context().asset_roots.empty()) {
    webkit_web_context_register_uri_scheme(
        context, kAssetScheme,
        +[](WebKitURISchemeRequest* request, gpointer self) {
          serve_install_file(nullptr, request, *static_cast<WindowShell*>(self));
        },
        &shell, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  }
  for (const char* name : {scheme.c_str(), kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, name);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
  }
}

}  // namespace platform::detail
