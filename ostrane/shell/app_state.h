// The editor's app state: what every command shares, made once by the set-up
// step and kept until the process ends.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/pdf/engine.h"
#include "velmo/ocr/recogniser_slot.h"
#include "velmo/services/speech_voice.h"
#include "velmo/shell/cli_files.h"
#include "velmo/base/environment.h"

namespace ostrane::shell {

// The start-up pre-open of the first command-line PDF, until `open_pdf`
// claims it: the Open request is already on its way, and its answer comes to
// `reply` (none: the engine had ended, so the answer is "engine stopped").
struct PreOpen {
  std::string path;  // the argument as written
  std::optional<velmo::pdf::ReplyReceiver<pdf::DocState>> reply;
};

struct AppState {
  std::filesystem::path settings_path;  // settings.json in the app folder
  std::filesystem::path app_dir;        // the per-user application folder
  std::shared_ptr<pdf::EngineHandle> engine;
  std::mutex preopen_lock;
  std::optional<PreOpen> preopen;

  // Beside the fields of the state proper: the process's own command line
  // (program path first), the jobs of later launches, the environment.
  std::vector<std::string> args;
  velmo::shell::CliQueue cli_jobs;
  velmo::shell::EnvLookup env = velmo::shell::process_env;
  bool test_mode = false;
  std::filesystem::path resource_folder;  // the install's; its "fonts" folder serves the page
  velmo::ocr::RecogniserSlot ocr;          // Tesseract, loaded on the first recognition
  velmo::shell::SpeechVoice speech;        // the system voice, one sentence at a time
};

}  // namespace ostrane::shell
