// The test host for real: a process of its own on a loopback port, asked
// over HTTP the way a browser page asks it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "host/address.h"
#include "shell/startup_scripts.h"
#include "tests/support/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/test_app.h"

namespace platform::testing {
namespace {

// Starts a host and learns its address from the first line it prints. Members are initialised
// before the constructor body runs, so the child already exists when read_line is called. If that
// line is missing or has another form, origin and prefix stay empty; tests check prefix for that
// before they use the host.
struct RunningHost {
  // Port 0 lets the system pick a free port, so several hosts can run at once.
  ChildProcess process{{PLATFORM_TEST_APP, "host", "127.0.0.1:0"}};
  std::string base;    // http://127.0.0.1:PORT/<prefix>
  std::string origin;  // http://127.0.0.1:PORT
  std::string prefix;

  RunningHost() {
    base = process.read_line().value_or("");
    std::smatch match;
    // The whole line must match, with exactly 16 prefix characters and no slash after them. The
    // first group becomes origin, the second prefix.
    static const std::regex form(R"(^(http://127\.0\.0\.1:[0-9]+)/([A-Za-z0-9_-]{16})$)");
    if (std::regex_match(base, match, form)) {
      origin = match[1];
      prefix = match[2];
    }
  }
};

class TestHostTest : public ::testing::Test {
 protected:
  // One host serves the whole suite, so its call counter runs on from test to test. Tests
  // therefore compare it with an earlier reading, not with a fixed number.
  static void SetUpTestSuite() { host_ = new RunningHost(); }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(host_->prefix.empty()) << "first line: " << host_->base; }

  HttpResponse command(const std::string& name, const std::string& body = "{}",
                       const std::map<std::string, std::string>& headers = {}) {
    // The name goes into the URL unchanged, so callers escape it themselves: plugin%3Awindow%7Cfly
    // stands for plugin:window|fly.
    return http_.post(host_->base + "/ipc/" + name, body, headers);
  }
  // The counter lives in the host process, so it is read through a command. The comparisons below
  // rely on this reading not adding to the count.
  int app_calls() { return std::stoi(command("calls").body); }

  static RunningHost* host_;
  HttpClient http_;
};
RunningHost* TestHostTest::host_ = nullptr;

TEST(TestHostAddress, ListensOnLoopbackOnly) {
  for (const char* good : {"127.0.0.1:0", "[::1]:0", "localhost:8080", "127.0.0.2:0"})
    EXPECT_TRUE(detail::parse_loopback_address(good).has_value()) << good;
  const std::pair<const char*, const char*> bad[] = {
      {"0.0.0.0:0", "0.0.0.0 is not a loopback address"},
      {"192.168.1.20:80", "192.168.1.20 is not a loopback address"},
      {"[::]:0", ":: is not a loopback address"},
      {"example.org:80", "example.org is not an IP address"},
      {"127.0.0.1", "127.0.0.1 is not an address and port"},
      {"127.0.0.1:70000", "127.0.0.1:70000 has no valid port"},
  };
  for (auto [address, text] : bad) {
    auto parsed = detail::parse_loopback_address(address);
    ASSERT_FALSE(parsed.has_value()) << address;
    EXPECT_EQ(parsed.error(), text);
  }
  // The program itself refuses to start, before any line on standard output.
  ChildProcess refused({PLATFORM_TEST_APP, "host", "0.0.0.0:0"}, true);
  // The child's output must end without a single line, which read_line reports as nullopt.
  EXPECT_EQ(refused.read_line(), std::nullopt);
  EXPECT_NE(refused.wait(), 0);
  EXPECT_NE(refused.read_stderr().find("0.0.0.0 is not a loopback address"), std::string::npos);
}

TEST_F(TestHostTest, EachRunHasItsOwnPrefix) {
  RunningHost other;
  ASSERT_FALSE(other.prefix.empty());
  EXPECT_NE(other.prefix, host_->prefix);
  // Both hosts are running at this point, so they cannot share a port.
  EXPECT_NE(other.origin, host_->origin);
}

TEST_F(TestHostTest, NothingExistsOutsideThePrefix) {
  const std::string& origin = host_->origin;
  // Differs from the real prefix in the last character only: the first 15 are kept and the 16th
  // becomes A, or B where it was A already. A comparison that stopped early would let it through.
  const std::string wrong = host_->prefix.substr(0, 15) + (host_->prefix.back() == 'A' ? "B" : "A");
  for (const std::string& url : {origin + "/", origin + "/index.html", origin + "/__shell/bridge.js",
                                 origin + "/" + wrong + "/index.html", host_->base + "x/index.html",
                                 origin + "/ipc/echo"}) {
    auto response = http_.get(url);
    EXPECT_EQ(response.status, 404u) << url;
    EXPECT_EQ(response.body, "") << url;
  }
  // The count shows that the refused post did not reach the app, which the 404 alone would not
  // prove.
  int before = app_calls();
  auto posted = http_.post(origin + "/ipc/echo", "{}");
  EXPECT_EQ(posted.status, 404u);
  EXPECT_EQ(posted.body, "");
  EXPECT_EQ(app_calls(), before);
}

TEST_F(TestHostTest, ServesFrontEndWithPolicyOnHtmlOnly) {
  // The bare prefix, a query and an unknown path must all give the same HTML page with status 200,
  // not a 404.
  for (const std::string& path : {"", "/", "/index.html", "/index.html?x=1#top", "/no/such/page"}) {
    auto page = http_.get(host_->base + path);
    SCOPED_TRACE(path);
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.content_type, "text/html");
    auto csp = page.header("Content-Security-Policy");
    ASSERT_TRUE(csp.has_value());
    // The policy's channel origin is the host's own.
    EXPECT_NE(csp->find("connect-src ipc: " + host_->origin), std::string::npos) << *csp;
    // The bridge comes first, before the page's own scripts.
    std::string bridge = "<script src=\"/" + host_->prefix + "/__shell/bridge.js\"></script>";
    auto at = page.body.find(bridge);
    ASSERT_NE(at, std::string::npos) << page.body;
    // The page's root-absolute paths are served under the prefix.
    auto own_script = page.body.find("<script src=\"/" + host_->prefix + "/page.js\">");
    ASSERT_NE(own_script, std::string::npos) << page.body;
    EXPECT_LT(at, own_script);
    EXPECT_NE(page.body.find("href=\"/" + host_->prefix + "/style.css\""), std::string::npos);
    EXPECT_NE(page.body.find("<meta name=\"shell-label\" content=\"main\">"), std::string::npos);
  }
  auto css = http_.get(host_->base + "/style.css");
  EXPECT_EQ(css.status, 200u);
  EXPECT_EQ(css.content_type, "text/css");
  EXPECT_EQ(css.body, "p { color: #333; }\n");
  EXPECT_FALSE(css.header("Content-Security-Policy").has_value());
}

TEST_F(TestHostTest, ServesTheBridgeAdmittedByThePolicy) {
  auto bridge = http_.get(host_->base + "/__shell/bridge.js");
  EXPECT_EQ(bridge.status, 200u);
  EXPECT_EQ(bridge.content_type, "text/javascript");
  EXPECT_NE(bridge.body.find("__SHELL__"), std::string::npos);
  auto hashes = startup_script_hashes();
  ASSERT_EQ(hashes.size(), 3u);
  // Hashing the body as served ties the policy to the bytes the page receives: a script altered on
  // its way out would no longer match its hash.
  EXPECT_EQ(hashes[0], detail::script_hash_source(bridge.body));
  // A quoted SHA-256 source has 53 characters: 8 for the opening quote and "sha256-", 44 for the
  // base64 of 32 bytes, 1 for the closing quote.
  for (const auto& hash : hashes) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST_F(TestHostTest, CommandsAnswerLikeTheWindow) {
  auto echo = command("echo", R"({"a":1})");
  EXPECT_EQ(echo.status, 200u);
  EXPECT_EQ(echo.content_type, "application/json");
  EXPECT_EQ(echo.body, R"({"a":1})");
  // Replies of megabytes (a moved selection of thousands of markups) arrive whole.
  std::string text;
  // A million different six-digit numbers make 6,000,000 characters, so a lost, repeated or
  // swapped piece changes the text.
  for (int i = 0; i < 1000000; ++i) text += fmt::format("{:06}", i);
  const std::string big = R"({"s":")" + text + R"("})";
  auto echoed = command("echo", big);
  EXPECT_EQ(echoed.status, 200u);
  EXPECT_EQ(echoed.body.size(), big.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of megabytes.
  EXPECT_TRUE(echoed.body == big);

  auto bytes = command("bytes");
  EXPECT_EQ(bytes.status, 200u);
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  // The length is given because the first byte is zero; without it the string would end up empty.
  EXPECT_EQ(bytes.body, std::string("\x00\x01\x02\xff", 4));

  // A command the app refuses, an unknown plugin and an unknown command of a known plugin each
  // have their own text. The body is a JSON string, hence the parse before comparing.
  const std::pair<std::string, std::string> errors[] = {
      {"fail", "it failed"},
      {"missing", "command missing not found"},
      {"plugin%3Awindow%7Cmaximize", "Command plugin:window|maximize not allowed by ACL"},
      {"plugin%3Amenu%7Cnew", "plugin menu not found"},
      {"plugin%3Awindow%7Cfly", "Command fly not found"},
  };
  for (const auto& [name, text] : errors) {
    auto failed = command(name);
    EXPECT_GE(failed.status, 400u) << name;
    EXPECT_EQ(nlohmann::json::parse(failed.body), text) << name;
  }
  // No window and no dialogs here: null.
  for (const char* name : {"plugin%3Awindow%7Cis_maximized", "plugin%3Adialog%7Copen"})
    EXPECT_EQ(command(name).body, "null") << name;
  EXPECT_EQ(command("later").body, "\"later\"");
}

// A reply is the host's to hold only until it is sent: pictures of many
// megabytes, asked for again and again, must not pile up in the host.
TEST_F(TestHostTest, LetsGoOfEachReplyOnceSent) {
  // A host of its own keeps the replies of other tests out of the memory figures.
  RunningHost own;
  ASSERT_FALSE(own.prefix.empty());
  constexpr std::size_t kMiB = 1 << 20, kPictureMiB = 8;
  auto picture = [&] {
    auto response = http_.post(own.base + "/ipc/picture", fmt::format(R"({{"mib":{}}})", kPictureMiB));
    ASSERT_EQ(response.status, 200u);
    ASSERT_EQ(response.body.size(), kPictureMiB * kMiB);
    // Byte 12288 opens the 4 KiB block with index 3 and must hold that number.
    EXPECT_EQ(response.body[3 * 4096], 3);
  };
  // One picture is fetched before measuring, so memory the host takes once and keeps is already in
  // the first figure.
  picture();
  const std::size_t before = resident_bytes(own.process.pid());
  ASSERT_GT(before, 0u);
  for (int i = 0; i < 24; ++i) picture();
  const std::size_t after = resident_bytes(own.process.pid());
  // Held replies would add 24 × 8 MiB; a couple in flight or cached by the
  // allocator is all that may stay.
  EXPECT_LT(after, before + 3 * kPictureMiB * kMiB) << "before " << before / kMiB << " MiB, after " << after / kMiB << " MiB";
}

TEST_F(TestHostTest, RefusesCallsFromOtherOrigins) {
  int before = app_calls();
  auto refused = command("echo", "{}", {{"Origin", "http://127.0.0.1:1"}});
  EXPECT_GE(refused.status, 400u);
  EXPECT_EQ(nlohmann::json::parse(refused.body), "command echo refused: the caller is not the app's page");
  auto own = command("echo", "{}", {{"Origin", host_->origin}});
  EXPECT_EQ(own.status, 200u);
  // One more call in all: the echo from the host's own origin counted, the refused one did not.
  EXPECT_EQ(app_calls(), before + 1);
}

TEST_F(TestHostTest, DeliversEventsToEveryStream) {
  GDataInputStream* first = http_.open_stream(host_->base + "/events");
  HttpClient other;
  GDataInputStream* second = other.open_stream(host_->base + "/events");
  // Returns the payload of the next data line, skipping the stream's other lines; it blocks until
  // one arrives. At the end of the stream it returns a text that is not JSON, so the parse below
  // throws and the test fails instead of looping.
  auto next_data = [](GDataInputStream* stream) {
    while (true) {
      gsize length = 0;
      g_autofree char* line = g_data_input_stream_read_line(stream, &length, nullptr, nullptr);
      if (!line) return std::string("(end of stream)");
      std::string text(line, length);
      if (text.starts_with("data: ")) return text.substr(6);
    }
  };
  // Emitted once, after both streams are open, so each of them has to receive its own copy.
  auto sent = command("emit", R"({"event":"doc-ready","payload":{"doc":3,"pages":[1,2]}})");
  EXPECT_EQ(sent.status, 200u);
  for (GDataInputStream* stream : {first, second}) {
    auto message = nlohmann::json::parse(next_data(stream));
    EXPECT_EQ(message, nlohmann::json::parse(R"({"event":"doc-ready","payload":{"doc":3,"pages":[1,2]}})"));
  }
  g_object_unref(first);
  g_object_unref(second);
}

}  // namespace
}  // namespace platform::testing
