/*
 * Carries out the qpdf work of a save on its temporary file. A plan that keeps the protection, or
 * a save without optimising, goes to the shared run_qpdf_steps; otherwise one merged argument list
 * drives a single run. That run writes to the step file, which is renamed over the temporary file
 * only after qpdf succeeds, so a failed run leaves the temporary file as it was.
 */
#include "ostrane/doc/qpdf_passes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ostrane/session/doc_session.h"
#include "velmo/base/system_error.h"
#include "velmo/save/qpdf_runs.h"

namespace ostrane::doc {
namespace fs = std::filesystem;
using velmo::pdf::SecurityPlan;

std::vector<std::string> protect_and_optimize_args(const std::optional<std::string>& password,
                                                   const SecurityPlan& plan, bool linearize, const std::string& in,
                                                   const std::string& out) {
  // The open password goes in here alone; the protection arguments below are built with none.
  std::vector<std::string> args = velmo::pdf::compress_args(password, linearize, in, out);
  // Relies on compress_args ending with exactly `in` and `out`; the protection arguments are given
  // both paths again.
  args.resize(args.size() - 2);  // the files come last, after the protection
  const std::vector<std::string> protection = plan.kind == SecurityPlan::Kind::set
                                                  ? velmo::pdf::set_protection_args(std::nullopt, plan.value, in, out)
                                                  : velmo::pdf::remove_protection_args(std::nullopt, in, out);
  args.insert(args.end(), protection.begin(), protection.end());
  return args;
}

std::expected<void, std::string> run_save_passes(const std::optional<fs::path>& qpdf, const fs::path& temp,
                                                 const fs::path& step, const SecurityPlan& plan,
                                                 const std::optional<velmo::pdf::Optimize>& optimize, bool clean_up,
                                                 const std::optional<std::string>& password,
                                                 const std::optional<fs::path>& source) {
  // Past this point the plan is set or remove and `optimize` holds a value, which the dereference
  // below needs.
  if (plan.kind == SecurityPlan::Kind::keep || !optimize)
    return velmo::pdf::run_qpdf_steps(qpdf, temp, step, plan, optimize, clean_up, password, source);
  if (!qpdf) return std::unexpected(std::string(velmo::pdf::kQpdfMissing));
  // The step file is ours before qpdf writes it: made afresh, private, and
  // never a link someone left at that name.
  ::unlink(step.c_str());
  // O_EXCL makes the open fail if the name has been taken again since the unlink.
  const int fd = ::open(step.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(velmo::files::system_error_text(errno));
  ::close(fd);
  auto ran = velmo::pdf::run_hidden(
      *qpdf, protect_and_optimize_args(password, plan, optimize->linearize, pdf::path_text(source ? *source : temp),
                                       pdf::path_text(step)));
  // The temporary file has not been touched yet, so dropping the step file is all the tidying
  // needed.
  if (!ran) {
    ::unlink(step.c_str());
    return ran;
  }
  if (::rename(step.c_str(), temp.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(step.c_str());
    return std::unexpected(velmo::files::system_error_text(error));
  }
  return {};
}

bool save_has_passes(const SecurityPlan& plan, const std::optional<velmo::pdf::Optimize>& optimize, bool clean_up) {
  return plan.kind != SecurityPlan::Kind::keep || optimize || clean_up;
}

}  // namespace ostrane::doc
