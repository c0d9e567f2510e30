/*
 * Converts between address text and GIO socket addresses. parse_loopback_address splits off the
 * port, validates it, then lets GIO parse the host, and the first step to fail returns its
 * message. http_origin prints the port stored in the address it gets, so after asking for port 0
 * it needs the bound address, not the parsed one.
 */
#include "host/address.h"

#include <fmt/format.h>

#include <charconv>

namespace platform::detail {

std::expected<GObjectPtr<GInetSocketAddress>, std::string> parse_loopback_address(std::string_view address) {
  std::string_view host, port;
  if (address.starts_with("[")) {
    auto close = address.find(']');
    // For "[::1]" the substr is empty rather than out of range, so a missing port is refused here.
    if (close == std::string_view::npos || address.substr(close + 1, 1) != ":")
      return std::unexpected(fmt::format("{} is not an address and port", address));
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(fmt::format("{} is not an address and port", address));
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  unsigned number = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first non-digit, so the end check refuses "80x". The range check must
  // precede the cast to guint16, where 70000 would wrap to 4464.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number > 65535)
    return std::unexpected(fmt::format("{} has no valid port", address));

  // GIO parses numeric addresses only and resolves no names, so "localhost" is replaced by the
  // IPv4 loopback and other names fail.
  std::string host_text = host == "localhost" ? "127.0.0.1" : std::string(host);
  auto inet = adopt(g_inet_address_new_from_string(host_text.c_str()));
  if (!inet) return std::unexpected(fmt::format("{} is not an IP address", host));
  if (!g_inet_address_get_is_loopback(inet.get()))
    return std::unexpected(fmt::format("{} is not a loopback address", host));
  return adopt(G_INET_SOCKET_ADDRESS(g_inet_socket_address_new(inet.get(), static_cast<guint16>(number))));
}

std::string http_origin(GInetSocketAddress* address) {
  GInetAddress* inet = g_inet_socket_address_get_address(address);
  GCharPtr host(g_inet_address_to_string(inet));
  unsigned port = g_inet_socket_address_get_port(address);
  if (g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV6) return fmt::format("http://[{}]:{}", host.get(), port);
  return fmt::format("http://{}:{}", host.get(), port);
}

}  // namespace platform::detail
