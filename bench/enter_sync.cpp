// bench_enter: what an Enter costs now that every answer goes to the disk
// at once. The application file's own stream (appgen's ApplicationFile) in
// a fresh folder, an entry line of a typical answer appended and committed
// (written out and synced) as the form does at each Enter, against the same
// line only written out (the page cache, as before).
//
//   bench_enter [folder] [--count N]
//
// The folder (default: the current one) decides the file system measured;
// its type is printed with the figures.
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appgen/application_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The file system type and device of `path`, from the mount table: the
// mount point that is the longest prefix of it.
std::string file_system_of(const fs::path& path) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest, best_point, best;
  const std::string target = fs::canonical(path).string();
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    const bool under = target == point || target.starts_with(point == "/" ? point : point + "/");
    if (under && point.size() >= best_point.size()) {
      best_point = point;
      best = type + " on " + device + " (mounted at " + point + ")";
    }
  }
  return best.empty() ? "unknown" : best;
}

struct Figures {
  double median_us, p90_us, max_us;
};

Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 9 / 10], us.back()};
}

// `count` Enters, each an entry line appended, then committed or only
// written out.
std::vector<double> enters(int count, bool sync) {
  appgen::ApplicationFile file;
  if (file.open("VEXL.APP") != appgen::ApplicationFile::Start::Open) {
    std::fprintf(stderr, "bench_enter: cannot open VEXL.APP here\n");
    std::exit(1);
  }
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    file.append("\n  \xAF   Previous Handles:  ");
    file.append("Night Owl, Grey Fox " + std::to_string(i));
    if (sync) file.commit();
    else file.flush();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  file.close();
  fs::remove("VEXL.APP");
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = fs::current_path();
  int count = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) count = std::max(1, std::atoi(argv[++i]));
    else folder = arg;
  }
  const fs::path dir = folder / ("bench_enter." + std::to_string(::getpid()));
  fs::create_directory(dir);
  fs::current_path(dir);
  // Interleaved rounds, so that a noisy neighbour touches both alike; at
  // least one Enter a round, however small the count.
  const int per_round = (count + 3) / 4;
  std::vector<double> synced, written;
  for (int round = 0; round < 4; ++round) {
    for (double v : enters(per_round, true)) synced.push_back(v);
    for (double v : enters(per_round, false)) written.push_back(v);
  }
  fs::current_path(folder);
  fs::remove_all(dir);

  utsname u{};
  ::uname(&u);
  std::printf("Linux %s; file system: %s\n", u.release, file_system_of(folder).c_str());
  std::printf("%-44s %10s %10s %10s\n", "One Enter (entry line appended)", "median", "p90", "max");
  const Figures s = figures(synced), w = figures(written);
  std::printf("%-44s %8.1f µs %8.1f µs %8.1f µs\n", "written out and synced (fdatasync), now", s.median_us, s.p90_us,
              s.max_us);
  std::printf("%-44s %8.1f µs %8.1f µs %8.1f µs\n", "written out only (page cache)", w.median_us, w.p90_us,
              w.max_us);
  std::printf("(%zu Enters each, in 4 interleaved rounds)\n", synced.size());
  return 0;
}
