// The shell's web extension, loaded into the page's web process: it maps the
// shared memory of a large byte reply and gives it to the page's bridge as an
// ArrayBuffer, one copy in all, instead of the thousands of 8 KiB messages the
// ipc scheme's stream would take. (JavaScriptCore keeps array buffers in its
// own cage: a buffer over outside memory is refused, so the bytes are copied
// into one it made.)
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr const char* kReadyMessage = "shell:handover-ready";
constexpr const char* kBytesMessage = "shell:bytes";

struct Mapping {
  void* data = nullptr;
  std::size_t size = 0;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping(void* d, std::size_t s) : data(d), size(s) {}
  ~Mapping() {
    if (data) munmap(data, size);
  }
};

std::unique_ptr<Mapping> map_memory_file(int fd) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0 || facts.st_size <= 0) return nullptr;
  const auto size = static_cast<std::size_t>(facts.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<Mapping>(data, size);
}

template <class T>
struct Unref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using Held = std::unique_ptr<T, Unref<T>>;

// Hands buffer `number` to the bridge of the page's main frame.
void deliver(WebKitWebPage* page, std::uint64_t number, const Mapping& bytes) {
  Held<JSCContext> js(webkit_frame_get_js_context(webkit_web_page_get_main_frame(page)));
  Held<JSCValue> hub(jsc_context_get_value(js.get(), "__SHELL_BYTES__"));
  Held<JSCValue> make(jsc_context_get_value(js.get(), "ArrayBuffer"));
  if (!jsc_value_is_object(hub.get()) || !jsc_value_is_constructor(make.get())) return;
  Held<JSCValue> buffer(
      jsc_value_constructor_call(make.get(), G_TYPE_DOUBLE, static_cast<double>(bytes.size), G_TYPE_NONE));
  gsize size = 0;
  void* data = buffer && jsc_value_is_array_buffer(buffer.get()) ? jsc_value_array_buffer_get_data(buffer.get(), &size) : nullptr;
  if (!data || size != bytes.size) return;
  std::memcpy(data, bytes.data, size);
  Held<JSCValue> result(jsc_value_object_invoke_method(hub.get(), "arrive", G_TYPE_DOUBLE, static_cast<double>(number),
                                                       JSC_TYPE_VALUE, buffer.get(), G_TYPE_NONE));
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBytesMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !fds || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(th)"))) return TRUE;
  guint64 number = 0;
  gint32 index = -1;
  g_variant_get(parameters, "(th)", &number, &index);
  int fd = g_unix_fd_list_get(fds, index, nullptr);
  if (fd < 0) return TRUE;
  auto bytes = map_memory_file(fd);
  close(fd);
  if (bytes) deliver(page, number, *bytes);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kReadyMessage, nullptr), nullptr, nullptr,
                                       nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
