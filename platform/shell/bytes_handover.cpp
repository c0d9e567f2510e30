#include "shell/bytes_handover.h"

#include <gio/gunixfdlist.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

namespace platform::detail {

namespace {

// The names the shell and its web extension share.
constexpr const char* kReadyMessage = "shell:handover-ready";
constexpr const char* kBytesMessage = "shell:bytes";

// A sealed memory file holding `bytes`; -1 when one cannot be made.
int memory_file_with(std::string_view bytes) {
  int fd = memfd_create("shell-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

}  // namespace

std::string web_extensions_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / "web-extensions").string();
}

void BytesHandover::watch(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean {
                     if (std::string_view(webkit_user_message_get_name(message)) != kReadyMessage) return FALSE;
                     static_cast<BytesHandover*>(self)->ready_ = true;
                     return TRUE;
                   }),
                   this);
  // A new web process (after a crash) says again when it is ready.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<BytesHandover*>(self)->ready_ = false;
                   }),
                   this);
}

std::optional<std::uint64_t> BytesHandover::send(WebKitWebView* view, const Reply& reply) {
  std::string_view bytes = reply.body();
  if (!ready_ || !view || reply.kind != Reply::Kind::Bytes || bytes.size() < kHandOverFromBytes) return std::nullopt;
  int fd = memory_file_with(bytes);
  if (fd < 0) return std::nullopt;
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  int index = g_unix_fd_list_append(fds, fd, nullptr);
  close(fd);
  if (index < 0) return std::nullopt;
  const std::uint64_t number = next_++;
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kBytesMessage, g_variant_new("(th)", number, index), fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  return number;
}

}  // namespace platform::detail
