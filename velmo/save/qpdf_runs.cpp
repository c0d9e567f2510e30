/*
 * Runs the qpdf program over a save's temporary file to remove or set protection, compress it or
 * drop unreferenced resources. run_qpdf_steps picks the runs, the argument builders word them, and
 * run_hidden starts the child and feeds it the arguments. Each run writes a separate step file
 * that is then renamed over the temporary one, so a failed run leaves the temporary file as it
 * was. The input path and the password carry over from run to run and have to change together.
 */
#include "velmo/save/qpdf_runs.h"

#include "velmo/base/sigpipe_blocked.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <system_error>

#include <fmt/format.h>

#include "velmo/base/file_read.h"
#include "velmo/text/utf8.h"

extern char** environ;

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempExtension = "velmo-tmp";
constexpr std::string_view kStepExtension = "velmo-step";

std::vector<std::string> with_password(const std::optional<std::string>& password) {
  std::vector<std::string> args;
  if (password && !password->empty()) args.push_back("--password=" + *password);
  return args;
}

std::string valid_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    close();
    fd = std::exchange(other.fd, -1);
    return *this;
  }
  ~Fd() { close(); }
  // Can be called again, as -1 marks the descriptor as closed. A second close of the same number
  // might hit a descriptor opened since.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
};

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of child processes; a stray copy of a write end there would
  // keep a reader from seeing the end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::string could_not_run(int error) { return fmt::format("could not run qpdf: {}", system_error_text(error)); }

// Feeds `input` to the child and collects its two outputs until both close;
// all three at once, so a child that writes much never blocks on a full pipe
// while we wait to write.
void exchange_with_child(Fd& in, Fd& out, Fd& err, std::string_view input, std::string& err_text) {
  // If qpdf has stopped reading, a write would raise SIGPIPE; with the signal blocked it fails
  // with an error instead, and the input is closed.
  SigpipeBlocked quiet;
  std::size_t written = 0;
  // With nothing to send, closing at once tells the child so. Otherwise writes must not block, or
  // a full pipe would stop the reading below.
  if (input.empty()) in.close();
  else ::fcntl(in.fd, F_SETFL, O_NONBLOCK);
  std::array<char, 65536> buffer;
  while (in.fd >= 0 || out.fd >= 0 || err.fd >= 0) {
    std::array<pollfd, 3> polls{};
    nfds_t count = 0;
    // Closed descriptors drop out of the poll list, so a slot number does not tell which one it
    // is; `owners` does. Once the input is closed, slot 0 is the child's output.
    Fd* owners[3];
    auto watch = [&](Fd& fd, short events) {
      if (fd.fd < 0) return;
      polls[count] = pollfd{fd.fd, events, 0};
      owners[count++] = &fd;
    };
    watch(in, POLLOUT);
    watch(out, POLLIN);
    watch(err, POLLIN);
    if (::poll(polls.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (polls[i].revents == 0) continue;
      Fd& fd = *owners[i];
      if (&fd == &in) {
        const ssize_t n = ::write(fd.fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Partial writes go on in a later round: of 100000 bytes, a first write of 65536 leaves
        // 34464. Closing after the last byte ends the argument list for qpdf.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) fd.close();
        continue;
      }
      const ssize_t n = ::read(fd.fd, buffer.data(), buffer.size());
      if (n > 0) {
        // Standard output is read only to keep its pipe from filling up, and is dropped.
        if (&fd == &err) err_text.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.close();
      }
    }
  }
}

// A rename replaces the target in one step, but works only within one file system, so the step
// file has to be on the same one as the temporary file.
std::expected<void, std::string> move_over(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

// Makes the step file before qpdf writes it, exclusively and private: a stale
// one from an earlier crash is removed first, and qpdf then writes into our
// file instead of following whatever might lie at that name.
std::expected<void, std::string> prepare_step_file(const fs::path& step) {
  ::unlink(step.c_str());
  const int fd = ::open(step.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  ::close(fd);
  return {};
}

using RunArgs = std::vector<std::string>;

std::expected<void, std::string> run_step(const fs::path& program, const fs::path& temp, const fs::path& step,
                                          const RunArgs& args) {
  if (auto prepared = prepare_step_file(step); !prepared) return prepared;
  if (auto ran = run_hidden(program, args); !ran) {
    ::unlink(step.c_str());
    return ran;
  }
  if (auto moved = move_over(step, temp); !moved) {
    ::unlink(step.c_str());
    return moved;
  }
  return {};
}

std::string path_text(const fs::path& path) { return valid_text(path.native()); }

}  // namespace

// "a.velmo-tmp" becomes "a.velmo-step" and "a.pdf" becomes "a.pdf.velmo-step". The folder stays
// the same, which the rename needs.
fs::path step_path_for(const fs::path& temp) {
  std::string name = temp.filename().native();
  if (name.ends_with(kTempExtension)) {
    name.resize(name.size() - kTempExtension.size());
    name += kStepExtension;
  } else {
    name += ".";
    name += kStepExtension;
  }
  return temp.parent_path() / name;
}

std::vector<std::string> remove_protection_args(const std::optional<std::string>& password, const std::string& in,
                                                const std::string& out) {
  RunArgs args = with_password(password);
  args.insert(args.end(), {"--decrypt", in, out});
  return args;
}

// Without an owner password the user password serves as both. run_qpdf_steps opens the file with
// the same choice in its next run, so the two can't differ.
const std::string& owner_argument(const Security& security) {
  return security.ownerPassword.empty() ? security.userPassword : security.ownerPassword;
}

std::vector<std::string> set_protection_args(const std::optional<std::string>& password, const Security& security,
                                             const std::string& in, const std::string& out) {
  RunArgs args = with_password(password);
  // The widest right granted wins: with editing allowed, the flags for comments and forms make no
  // difference. Allowing comments lets forms be filled in as well.
  const char* modify = security.allowEdit       ? "--modify=all"
                       : security.allowComments ? "--modify=annotate"
                       : security.allowForms    ? "--modify=form"
                                                : "--modify=none";
  args.insert(args.end(), {"--encrypt", security.userPassword, owner_argument(security), "256",
                           security.allowPrint ? "--print=full" : "--print=none",
                           security.allowCopy ? "--extract=y" : "--extract=n", modify, "--", in, out});
  return args;
}

std::vector<std::string> compress_args(const std::optional<std::string>& password, bool linearize,
                                       const std::string& in, const std::string& out) {
  RunArgs args = with_password(password);
  // Without --recompress-flate qpdf leaves streams that are already deflated as they are, and the
  // compression level would not reach them.
  args.insert(args.end(), {"--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                           "--compression-level=9", "--remove-unreferenced-resources=yes"});
  if (linearize) args.push_back("--linearize");
  args.insert(args.end(), {in, out});
  return args;
}

std::vector<std::string> clean_up_args(const std::optional<std::string>& password, const std::string& in,
                                       const std::string& out) {
  // No option here concerns protection, so qpdf carries over what the input has.
  RunArgs args = with_password(password);
  args.insert(args.end(), {"--remove-unreferenced-resources=yes", in, out});
  return args;
}

// "a\r\nb\nc\nd" gives "a b c", and "a\n" gives "a". A text without line breaks comes back whole,
// an empty one empty.
std::string first_three_lines(std::string_view bytes) {
  const std::string text = valid_text(bytes);
  std::string out;
  std::size_t start = 0;
  for (int line = 0; line < 3 && start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string_view piece(text.data() + start, end - start);
    if (!last && piece.ends_with('\r')) piece.remove_suffix(1);
    if (line > 0) out += ' ';
    out += piece;
    if (last) break;
    start = end + 1;
  }
  return out;
}

// The arguments go through standard input because a command line, with a password in it, can be
// seen by other processes.
std::expected<void, std::string> run_hidden(const fs::path& program, const std::vector<std::string>& args) {
  std::string input;
  for (const std::string& arg : args) {
    // qpdf reads one argument per line; the text says nothing of the
    // argument, which may be a password.
    if (arg.find_first_of("\r\n") != std::string::npos)
      return std::unexpected(std::string("A password or file name with a line break can't be handed to qpdf."));
    input += arg;
    input += '\n';
  }
  auto in = make_pipe();
  auto out = make_pipe();
  auto err = make_pipe();
  if (!in) return std::unexpected(could_not_run(in.error()));
  if (!out) return std::unexpected(could_not_run(out.error()));
  if (!err) return std::unexpected(could_not_run(err.error()));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's copies on 0, 1 and 2 do not carry close-on-exec, so they stay open while the
  // pipes' own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, in->read.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out->write.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err->write.fd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling whatever this process set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Blocked signals are inherited by a spawned program too, so the mask is emptied.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two settings above are ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string program_text = program.native();
  std::array<char*, 3> argv = {const_cast<char*>(program_text.c_str()), const_cast<char*>("@-"), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return std::unexpected(could_not_run(spawned));

  // The child has its own copies. Kept open here, the write ends would keep the reads from
  // reaching their end, and the exchange would not finish.
  in->read.close();
  out->write.close();
  err->write.close();
  std::string err_text;
  exchange_with_child(in->write, out->read, err->read, input, err_text);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(could_not_run(errno));
  }
  // A child ended by a signal has no exit code; -1 makes it a failure.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // qpdf ends with 3 when it had warnings but still wrote its output.
  if (code == 0 || code == 3) return {};
  return std::unexpected(first_three_lines(err_text));
}

std::expected<void, std::string> run_qpdf(const fs::path& program, const fs::path& in, const fs::path& out,
                                          const std::optional<std::string>& password) {
  return run_hidden(program, clean_up_args(password, path_text(in), path_text(out)));
}

std::expected<void, std::string> run_qpdf_steps(const std::optional<fs::path>& program, const fs::path& temp,
                                                const SecurityPlan& plan, const std::optional<Optimize>& optimize,
                                                bool prune, const std::optional<std::string>& password) {
  return run_qpdf_steps(program, temp, step_path_for(temp), plan, optimize, prune, password);
}

std::expected<void, std::string> run_qpdf_steps(const std::optional<fs::path>& program, const fs::path& temp,
                                                const fs::path& step, const SecurityPlan& plan,
                                                const std::optional<Optimize>& optimize, bool prune,
                                                const std::optional<std::string>& password,
                                                const std::optional<fs::path>& source) {
  const bool keep = plan.kind == SecurityPlan::Kind::keep;
  // Checked before the program, so a missing qpdf is an error only when there is something to run.
  if (keep && !optimize && !prune) return {};
  if (!program) return std::unexpected(std::string(kQpdfMissing));
  // The first run reads `source` when there is one; every later run reads
  // what the run before it left in the temporary file.
  fs::path input = source ? *source : temp;
  const std::string out = path_text(step);
  // The password for the file in `input`. With the old password "a" and a new owner password "b",
  // the first run opens with "a" and a following compression with "b"; after a removal it needs
  // none.
  std::optional<std::string> working = password;

  if (plan.kind == SecurityPlan::Kind::remove) {
    if (auto r = run_step(*program, temp, step, remove_protection_args(working, path_text(input), out)); !r) return r;
    working.reset();
    input = temp;
  } else if (plan.kind == SecurityPlan::Kind::set) {
    if (auto r = run_step(*program, temp, step, set_protection_args(working, plan.value, path_text(input), out)); !r)
      return r;
    working = owner_argument(plan.value);
    input = temp;
  }

  // Compression drops unreferenced resources too, so the prune gets a run of its own only when
  // neither compression nor a protection change is planned.
  if (optimize) {
    if (auto r = run_step(*program, temp, step, compress_args(working, optimize->linearize, path_text(input), out)); !r)
      return r;
  } else if (keep && prune) {
    if (auto r = prepare_step_file(step); !r) return r;
    if (auto r = run_qpdf(*program, input, step, working); !r) {
      ::unlink(step.c_str());
      return r;
    }
    if (auto r = move_over(step, temp); !r) {
      ::unlink(step.c_str());
      return r;
    }
  }
  return {};
}

}  // namespace velmo::pdf
