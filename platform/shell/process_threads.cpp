// Start-up helpers both programs use before the shell runs: a thread with a
// stack of a given size, waited for, and the test builds' probe script.
#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "platform/shell.h"

namespace platform {

std::expected<void, std::string> run_on_own_stack(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto start = +[](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  int error = pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (error) return std::unexpected(std::string(std::strerror(error)));
  pthread_setname_np(thread, name);
  pthread_join(thread, nullptr);
  return {};
}

void add_probe_script(AppContext& app, const char* variable) {
  const char* path = std::getenv(variable);
  if (!path || !*path) return;
  g_autofree gchar* text = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path, &text, &size, &error)) {
    std::fprintf(stderr, "%s: %s\n", variable, error->message);
    return;
  }
  app.test_user_scripts.emplace_back(text, size);
}

}  // namespace platform
