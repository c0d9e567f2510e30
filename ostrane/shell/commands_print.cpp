// Printing the page to a PDF file. The body runs as a task: it hands the
// print to the main thread, where the web view lives, and waits here for the
// outcome, at most two minutes.
#include <glib.h>

#include <array>
#include <chrono>
#include <memory>
#include <system_error>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/print_paper.h"
#include "velmo/pdf/oneshot.h"
#include "velmo/shell/command_args.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"

namespace ostrane::shell::commands {
namespace fs = std::filesystem;
namespace json = velmo::json;
using velmo::shell::Args;

namespace {

using Outcome = velmo::pdf::ReplySender<bool>;

constexpr std::chrono::milliseconds kPrintTimeLimit{120'000};

// Test builds: a shorter limit (OSTRANE_TEST_PRINT_TIMEOUT_MS), and a print
// that is never started and never answers (OSTRANE_TEST_PRINT_STALL=1).
struct PrintTesting {
  std::chrono::milliseconds limit = kPrintTimeLimit;
  bool stall = false;
};

PrintTesting print_testing(CommandEnv& env) {
  PrintTesting testing;
  if (!app_of(env).test_mode) return testing;
  if (auto ms = env.env("OSTRANE_TEST_PRINT_TIMEOUT_MS")) {
    char* end = nullptr;
    long long value = std::strtoll(ms->c_str(), &end, 10);
    if (end && *end == '\0' && value > 0) testing.limit = std::chrono::milliseconds(value);
  }
  testing.stall = env.env("OSTRANE_TEST_PRINT_STALL") == "1";
  return testing;
}

// Keeps the outcome's sender, unanswered, until well after the wait gave up.
void hold_unanswered(std::shared_ptr<Outcome> outcome, std::chrono::milliseconds limit) {
  auto* held = new std::shared_ptr<Outcome>(std::move(outcome));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()) + 5000, +[](gpointer) -> gboolean {
    return G_SOURCE_REMOVE;
  }, held, [](gpointer held) { delete static_cast<std::shared_ptr<Outcome>*>(held); });
}

std::expected<void, std::string> print_and_wait(CommandEnv& env, const platform::PdfPrint& print) {
  const PrintTesting testing = print_testing(env);
  auto [sender, receiver] = velmo::pdf::make_reply_slot<bool>();
  auto outcome = std::make_shared<Outcome>(std::move(sender));
  platform::Shell* shell = env.shell;
  shell->run_on_main([shell, print, outcome, testing] {
    if (testing.stall) return hold_unanswered(outcome, testing.limit);
    shell->print_to_pdf(print, [outcome](std::expected<void, std::string> done) {
      if (done) (void)outcome->send(true);
      else (void)outcome->send(std::unexpected(done.error()));
    });
  });
  outcome.reset();  // from here on only the main thread's job holds it
  auto answered = receiver.wait_until(std::chrono::steady_clock::now() + testing.limit);
  if (!answered) return std::unexpected(std::string("printing timed out"));
  if (!*answered) return std::unexpected(answered->error());
  return {};
}

}  // namespace

platform::Reply print_to_pdf(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto dest = in.get<json::PathText>("dest");
  auto width = in.get<double>("widthMm");
  auto height = in.get<double>("heightMm");
  auto margins = in.get<std::array<double, 4>>("marginsMm");
  if (!in) return in.error();
  // WebKit finds no page on such paper and ends the print in a failure.
  if (auto refused = unprintable_paper(*width, *height, *margins)) return platform::Reply::error(*refused);

  const fs::path target(dest->text);
  if (target.has_parent_path()) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return platform::Reply::error(velmo::shell::errno_text(error.value()));
  }
  platform::PdfPrint print;
  print.dest = fs::absolute(target).string();
  print.browser_page = std::string(call.browser_page);
  print.width_mm = *width;
  print.height_mm = *height;
  for (std::size_t i = 0; i < 4; ++i) print.margins_mm[i] = (*margins)[i];
  if (auto printed = print_and_wait(env, print); !printed) return platform::Reply::error(printed.error());

  std::error_code error;
  if (!fs::is_regular_file(target, error)) return platform::Reply::error("no PDF was written");
  return velmo::shell::null_reply();
}

}  // namespace ostrane::shell::commands
