/*
 * Makes WebKit's asynchronous calls look synchronous: a call is started, then the default main
 * context is turned on the calling thread until its callback has set a flag. run_in_page and
 * wait_for_page both rest on turn_loop_until for this.
 */
#include "tests/support/page_driver.h"

#include <chrono>

namespace platform::testing {

bool turn_loop_until(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // Does not block, since a blocking turn with no events could sleep past the deadline; the 1 ms
    // pause keeps an idle wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

nlohmann::json run_in_page(WebKitWebView* view, const std::string& body) {
  // Wrapping keeps results and errors apart: `return 1` yields {"value":1} and `throw 'x'` yields
  // {"thrown":"x"}. An undefined result is dropped by JSON.stringify, leaving {}, which is
  // returned as null.
  std::string wrapped = "try { return JSON.stringify({value: await (async () => {" + body +
                        "})()}); } catch (e) { return JSON.stringify({thrown: typeof e === 'string' ? e : String(e)}); }";
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* async, gpointer held) {
        auto& result = *static_cast<Result*>(held);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), async, &error);
        if (value && jsc_value_is_string(value)) {
          g_autofree char* text = jsc_value_to_string(value);
          result.text = text;
        } else {
          // Failures outside the wrapper's try, such as a syntax error in the body, take the same
          // "thrown" shape.
          result.text = nlohmann::json{{"thrown", error ? error->message : "no result"}}.dump();
        }
        result.done = true;
      },
      &result);
  if (!turn_loop_until([&] { return result.done; })) return {{"thrown", "the page did not answer"}};
  auto parsed = nlohmann::json::parse(result.text);
  if (parsed.contains("thrown")) return parsed;
  return parsed.value("value", nlohmann::json());
}

bool wait_for_page(WebKitWebView* view) {
  return turn_loop_until([&] { return !webkit_web_view_is_loading(view); }) &&
         run_in_page(view, "return document.readyState;") == "complete";
}

}  // namespace platform::testing
