#pragma once
// The app state: everything the commands share, made once by the set-up step
// and kept until the process ends.

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmo/markup/session.h"
#include "velmo/ocr/recogniser_slot.h"
#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine.h"
#include "velmo/save/save_doc.h"
#include "velmo/save/markup_storage.h"
#include "velmo/services/change_lock.h"
#include "velmo/shell/cli_files.h"
#include "velmo/base/environment.h"
#include "velmo/services/settings.h"
#include "velmo/services/speech_voice.h"
#include "velmo/services/update_check.h"

namespace velmo::shell {

// How this build reaches its update feed (from the compiled-in configuration,
// with the test overrides of a test build).
struct UpdateSettings {
  std::string version;  // the app's own
  std::string feed_url;
  std::string public_key;
  bool require_signed_version = true;
  std::optional<std::string> ca_file;
  std::uint64_t start_delay_ms = kUpdateStartDelayMs;
};

class UpdateLoopThread;

struct AppState {
  AppState(std::filesystem::path settings_path, std::filesystem::path data_dir, bool test_mode);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  SettingsFile settings;  // settings.json in the app folder
  std::filesystem::path data_dir;
  bool test_mode = false;
  std::string identifier;
  EnvLookup env = process_env;
  std::shared_ptr<pdf::EngineHandle> engine;
  // Shared with the markup-load threads, which may outlive a command.
  std::shared_ptr<markup::SessionMap> sessions = std::make_shared<markup::SessionMap>();
  SharedPrefs prefs{Prefs{}};
  pdf::PreOpenSlot pre_open;
  Upd upd;
  UpdateSettings updates;
  CliQueue cli_jobs;
  std::vector<std::string> args;        // the process's command line, program path first
  std::optional<std::filesystem::path> qpdf_program;  // none when the install has no qpdf
  ChangeLock change_lock;
  // Text recognition, loaded on first use.
  ocr::RecogniserSlot ocr;
  // Whether it has any language, looked up off the main thread at start.
  std::shared_future<bool> ocr_present;
  // Reading aloud when the web view has no voices.
  SpeechVoice speech;
  // The markup storage's parts of saving; until they are wired in, saves
  // with markup changes say that they cannot be made yet.
  pdf::MarkupWriteTask write_markups = pdf::markup_write_task();
  pdf::MarkupFileSteps markup_file_steps = pdf::markup_file_steps();
  // Last, so that it stops before anything it reads goes away.
  std::unique_ptr<UpdateLoopThread> update_loop;
};

// True when any open drawing has unsaved changes.
bool any_unsaved_markups(markup::SessionMap& sessions);

// One update check with the app's settings file, feed and today's date.
// Blocking (network).
std::expected<UpdateCheckResult, std::string> check_updates_now(AppState& app, bool force);

}  // namespace velmo::shell
