// The shell's web extension, loaded into the page's web process. It reads a
// large byte reply from the pipe the shell feeds with the reply's own pages
// into an ArrayBuffer for the page's bridge, one copy in all, instead of the
// thousands of 8 KiB messages the ipc scheme's stream would take.
// (JavaScriptCore keeps array buffers in its own cage and the web process
// forbids leaving it: a buffer over outside memory would end the process, so
// the bytes go into one it made.) It also has the font configuration read
// early, beside the process's own start.
#include <fontconfig/fontconfig.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kReadyMessage = "shell:handover-ready";
constexpr const char* kBytesMessage = "shell:bytes";

template <class T>
struct Unref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using Held = std::unique_ptr<T, Unref<T>>;

// Closes the descriptor it was given when it goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// `size` bytes from the pipe into `data`; false when it ends or fails first.
bool read_whole(int fd, void* data, std::size_t size) {
  auto* into = static_cast<char*>(data);
  for (std::size_t done = 0; done < size;) {
    ssize_t got = read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Hands the pipe's `size` bytes, as buffer `number`, to the bridge of the page's main frame.
void deliver(WebKitWebPage* page, std::uint64_t number, int fd, std::size_t size) {
  Held<JSCContext> js(webkit_frame_get_js_context(webkit_web_page_get_main_frame(page)));
  Held<JSCValue> hub(jsc_context_get_value(js.get(), "__SHELL_BYTES__"));
  Held<JSCValue> make(jsc_context_get_value(js.get(), "ArrayBuffer"));
  if (!jsc_value_is_object(hub.get()) || !jsc_value_is_constructor(make.get())) return;
  Held<JSCValue> buffer(
      jsc_value_constructor_call(make.get(), G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE));
  gsize made = 0;
  void* data = buffer && jsc_value_is_array_buffer(buffer.get()) ? jsc_value_array_buffer_get_data(buffer.get(), &made) : nullptr;
  if (!data || made != size || !read_whole(fd, data, size)) return;
  Held<JSCValue> result(jsc_value_object_invoke_method(hub.get(), "arrive", G_TYPE_DOUBLE, static_cast<double>(number),
                                                       JSC_TYPE_VALUE, buffer.get(), G_TYPE_NONE));
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBytesMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !fds || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tth)"))) return TRUE;
  guint64 number = 0, size = 0;
  gint32 index = -1;
  g_variant_get(parameters, "(tth)", &number, &size, &index);
  OwnedFd fd(g_unix_fd_list_get(fds, index, nullptr));
  if (fd.get() < 0) return TRUE;
  if (size > 0) deliver(page, number, fd.get(), static_cast<std::size_t>(size));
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
  // The web process loads its graphics driver next and only then reads the
  // font configuration, on its main thread, before it can lay out the page;
  // read here alongside, the configuration is ready when it is first asked
  // for. Fontconfig keeps whichever configuration is set first.
  std::thread([] { FcInit(); }).detach();
}
