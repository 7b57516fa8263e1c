#include "hosts/launch/machine_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hosts {
namespace {

// Where the show's data files and its programs lie, both absolute. Built,
// they sit side by side in the executable's folder, as on the original disk;
// installed, the programs are in PREFIX/bin and the data files in
// PREFIX/share/kambrel. --dir names one folder for both.
struct ShowDirs {
  std::filesystem::path data, programs;
};

ShowDirs LocateShow(const std::string& dir_option) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!dir_option.empty()) {
    const fs::path dir = fs::absolute(dir_option, error);
    return {dir, dir};
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const fs::path programs = error ? fs::current_path(error) : exe.parent_path();
  const fs::path installed = (programs / SHOW_DATA_FROM_PROGRAMS).lexically_normal();
  if (fs::is_directory(installed, error)) return {installed, programs};
  return {programs, programs};
}

template <std::size_t N>
bool CopyString(char (&into)[N], const std::string& from, const char* option, const char* program) {
  if (from.size() >= N) {
    std::fprintf(stderr, "%s: %s: value too long (at most %zu characters)\n", program, option, N - 1);
    return false;
  }
  std::memcpy(into, from.c_str(), from.size() + 1);
  return true;
}

// A run's trace starts empty; every program of the show then appends to it.
bool BeginTrace(const std::string& trace, const char* program) {
  struct stat trace_stat;
  // A FIFO's reader would take the pre-open's close for the trace's end (and
  // the first program's open then waits for a reader forever): a stream has
  // nothing to empty, so the programs' own opens are all it gets.
  if (trace.empty() || (stat(trace.c_str(), &trace_stat) == 0 && S_ISFIFO(trace_stat.st_mode))) return true;
  std::error_code ignored;  // a folder that cannot be made shows as the open's failure
  std::filesystem::create_directories(std::filesystem::path(trace).parent_path(), ignored);
  const int fd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "%s: --trace: cannot write %s: %s\n", program, trace.c_str(), std::strerror(errno));
    return false;
  }
  close(fd);
  return true;
}

// --screenshot-dir is made now and tried with a file: F12 in the middle of
// the show is no time to learn that it cannot be written.
bool CheckScreenshotDir(const std::string& dir, const char* program) {
  if (dir.empty()) return true;
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  std::string probe = (std::filesystem::path(dir) / ".write-test-XXXXXX").string();
  const int fd = made ? -1 : mkstemp(probe.data());
  if (fd < 0) {
    std::fprintf(stderr, "%s: --screenshot-dir: cannot write %s: %s\n", program, dir.c_str(),
                 made ? made.message().c_str() : std::strerror(errno));
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

}  // namespace

std::string Absolute(const std::string& path, const std::filesystem::path& cwd) {
  return path.empty() ? path : (cwd / path).string();
}

std::optional<TopMachine> PrepareMachine(const Options& options, const dos::ProgramInfo& info, int* code) {
  pc::SharedSegment segment = pc::SharedSegment::Create(sizeof(pc::ShowState));
  if (!segment.ok()) {
    std::fprintf(stderr, "%s: cannot create the shared machine memory: %s\n", info.name, std::strerror(errno));
    *code = 1;
    return std::nullopt;
  }
  auto* shared = new (segment.data()) pc::ShowState();
  pc::MachineConfig& config = shared->machine.config;
  ConfigureMachine(options, &config);
  const ShowDirs show = LocateShow(options.dir);
  const std::string dir = show.data.string();
  // Paths on the command line are the user's, taken before entering the show's directory.
  std::error_code no_cwd;
  const std::filesystem::path cwd = std::filesystem::current_path(no_cwd);
  const std::string trace = Absolute(options.trace_path, cwd);
  *code = 2;
  if (!CopyString(config.dir, dir, "--dir", info.name) ||
      !CopyString(config.programs_dir, show.programs.string(), "--dir", info.name) ||
      !CopyString(config.trace_path, trace, "--trace", info.name) ||
      !CopyString(config.keys, options.keys, "--keys", info.name) ||
      !CopyString(config.start_scene, options.scene, "--scene", info.name) || !BeginTrace(trace, info.name) ||
      !CheckScreenshotDir(Absolute(options.screenshot_dir, cwd), info.name))
    return std::nullopt;
  shared->link.unseen = !options.scene.empty();
  // Without --autoplay the scenes before it would wait for a key nobody can
  // press: they get the autoplay --list-scenes times them with.
  config.runup_autoplay_ns = config.autoplay_ns ? config.autoplay_ns : static_cast<std::int64_t>(kListAutoplayS * 1e9);
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter the show's directory %s: %s\n", info.name, dir.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  *code = 0;
  return TopMachine{std::move(segment), shared, cwd};
}

}  // namespace hosts
