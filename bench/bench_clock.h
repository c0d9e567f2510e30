// Where the generated drawings are, and the clocks the benches that compare
// themselves with a command-line tool read.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace velmo::bench {

// The drawings of make_bench_pdfs (the build runs it), or VELMO_BENCH_PDFS.
inline std::filesystem::path bench_pdf_folder() {
  if (const char* folder = std::getenv("VELMO_BENCH_PDFS")) return folder;
  return std::filesystem::path(BENCH_BUILD_DIR) / "bench-pdfs";
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process and of its finished children: unlike the
// wall-clock figures it does not grow when other processes load the machine.
inline double own_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
inline double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The middle value; for ratios of rounds taken in turns with a reference tool,
// which a passing load on a shared machine moves less than a sum.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace velmo::bench
