// Reading text aloud through espeak-ng, for when the web view has no voices
// of its own. One piece of text is spoken at a time; stopping ends it at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// The first executable `name` in the folders of a PATH value; empty entries
// (the working folder) are skipped.
std::optional<std::filesystem::path> program_on_path(std::string_view name,
                                                     const std::optional<std::string>& path_variable);

// A voice name espeak-ng understands from a language tag ("en", "en-GB",
// "pt-BR" → "pt-br"); anything else gives "en", so the tag can never pass for
// an option.
std::string espeak_voice(std::string_view language_tag);

// espeak-ng --stdin -v <voice>: the text goes on standard input, never on the
// command line.
std::vector<std::string> espeak_arguments(std::string_view language_tag);

class SpeechVoice {
 public:
  // Speaks `text` and returns when it has been spoken or was stopped (both
  // fine); an error when espeak-ng could not start or failed.
  std::expected<void, std::string> speak(const std::string& text, std::string_view language_tag);
  // Ends what is being spoken now, if anything.
  void stop();

 private:
  void stop_locked();

  std::mutex lock_;
  pid_t speaking_ = 0;
  std::uint64_t stops_ = 0;
};

}  // namespace velmo::shell
