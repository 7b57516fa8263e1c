// The whole show headless, seeded, with autoplay: virtual seconds shown per
// wall second (the x real time figure), parent and every child included.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The virtual time of the trace's last line ({"t":327.562722,...}), in seconds.
double LastTraceSeconds(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last.rfind("{\"t\":", 0) == 0 ? std::strtod(last.c_str() + 5, nullptr) : 0;
}

void WholeShowHeadless(benchmark::State& state) {
  char scratch[] = "/tmp/show_bench.XXXXXX";
  if (!mkdtemp(scratch)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string trace = std::string(scratch) + "/trace.json";
  const std::string kambrel = std::string(SHOW_DIR) + "/kambrel";
  double virtual_s = 0, wall_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      execl(kambrel.c_str(), "kambrel", "--headless", "--seed", "1", "--autoplay", "5", "--trace", trace.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the show did not end with code 0");
      break;
    }
    virtual_s += LastTraceSeconds(trace);
  }
  state.counters["virtual_s_per_wall_s"] = virtual_s / wall_s;
  std::filesystem::remove_all(scratch);
}
BENCHMARK(WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
