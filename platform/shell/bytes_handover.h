// Large byte replies (rendered pictures of tens of megabytes) reach the page
// through a pipe that the shell's web extension reads in the page's web
// process, instead of through the ipc scheme's stream, which WebKit reads
// 8 KiB at a time and sends to the page one message each.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace platform::detail {

// The reply's content type that names a handed-over buffer; its body is the
// buffer's number, which the bridge waits for.
inline constexpr const char* kHandedOverType = "application/vnd.shell.handed-over";
// Smaller replies travel the stream: the hand-over's fixed costs outweigh it.
inline constexpr std::size_t kHandOverFromBytes = 1 << 20;

// Where the program's web extension lives: "web-extensions" beside it.
std::string web_extensions_folder();

class BytesHandover {
 public:
  // Listens for the extension's word that a page of `view` can take buffers.
  void watch(WebKitWebView* view);
  // Sends the reply's bytes to the page as buffer number N and returns N,
  // having taken the bytes over; nullopt, the reply untouched, when the page
  // cannot take them this way.
  std::optional<std::uint64_t> send(WebKitWebView* view, Reply& reply);

 private:
  bool ready_ = false;
  std::uint64_t next_ = 1;
};

}  // namespace platform::detail
