// One child program's start, from fork and exec to its first step on the
// machine: the machine is handed over with a quit request already set, so the
// child ends at that first step. Reported per start (wall time and the child's
// CPU time) and as a ratio to starting /bin/true the same way.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <string>

#include "pc/show_state.h"
#include "pc/shared_segment.h"

namespace {

// Starts `path` with `args` and waits; adds the child's CPU time to *cpu_s.
void StartAndWait(const std::string& path, const std::string& arg, double* cpu_s) {
  const pid_t child = fork();
  if (child == 0) {
    execl(path.c_str(), path.c_str(), arg.empty() ? nullptr : arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  *cpu_s += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ChildStart(benchmark::State& state) {
  pc::SharedSegment segment = pc::SharedSegment::Create(sizeof(pc::ShowState));
  auto* show = new (segment.data()) pc::ShowState();
  show->link.quit.store(1);
  const std::string program = std::string(SHOW_DIR) + "/glowdab";
  const std::string fd_arg = "--machine-fd=" + std::to_string(segment.fd());
  double child_wall = 0, child_cpu = 0, true_wall = 0, true_cpu = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    StartAndWait(program, fd_arg, &child_cpu);
    child_wall += SecondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    StartAndWait("/bin/true", "", &true_cpu);
    true_wall += SecondsSince(t0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["child_ms"] = 1e3 * child_wall / n;
  state.counters["child_cpu_ms"] = 1e3 * child_cpu / n;
  state.counters["per_true_start"] = child_wall / true_wall;
  show->~ShowState();
}
BENCHMARK(ChildStart)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
