/*
 * Builds each trace line as a JSON object in memory and writes it with one call to the descriptor
 * in g_trace, which a session swaps in with InstallTrace. A failed write closes the file, trims
 * any partial line from a regular file, sets the show's shared trace_failed flag and asks the show
 * to quit; after that, Trace and OpenTraceFile do nothing.
 */
#include "dos/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dos/service_state.h"
#include "pc/machine.h"

namespace dos {
namespace {

TraceFile g_trace;

// Retries on EINTR and treats a zero-byte write as ENOSPC; *written reports how much of a failed
// line reached the file, so Fail can cut it.
bool WriteAll(int fd, const std::string& line, std::size_t* written) {
  *written = 0;
  while (*written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + *written, line.size() - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    *written += static_cast<std::size_t>(n);
  }
  return true;
}

// The show cannot keep its record: say so once, take a cut line back out and
// end every program of the show with code 2 at its next step.
void Fail(pc::ShowState& show, std::size_t cut_bytes) {
  // errno is saved first because fstat, lseek and close below may change it.
  const int error = errno;
  // Only a file can take the line back: a device or FIFO keeps what it got.
  struct stat st;
  if (cut_bytes > 0 && ::fstat(g_trace.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t end = ::lseek(g_trace.fd, 0, SEEK_END);
    if (end >= static_cast<off_t>(cut_bytes)) {
      const int ignored = ::ftruncate(g_trace.fd, end - static_cast<off_t>(cut_bytes));
      (void)ignored;
    }
  }
  ::close(g_trace.fd);
  g_trace.fd = -1;
  // trace_failed lives in the shared show, so the message appears once even when several programs
  // fail.
  if (!show.dos.trace_failed) {
    show.dos.trace_failed = true;
    std::fprintf(stderr, "%s: --trace %s: %s\n", g_trace.program.c_str(), show.machine.config.trace_path,
                 std::strerror(error));
  }
  int running = 0;
  // Sets quit to 2 only if it is still 0, leaving any earlier quit code in place.
  show.link.quit.compare_exchange_strong(running, 2);
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TraceField::TraceField(const char* key, std::string_view text) : key_(key), value_(JsonString(text)) {}
TraceField::TraceField(const char* key, std::int64_t number) : key_(key), value_(std::to_string(number)) {}

void TraceField::AppendTo(std::string* line) const {
  *line += '"';
  *line += key_;
  *line += "\":";
  *line += value_;
}

void Trace(const char* event, std::initializer_list<TraceField> fields) {
  if (g_trace.fd < 0) return;
  pc::ShowState& show = Show();
  if (show.dos.trace_failed) return;
  char seconds[32];
  // Virtual nanoseconds to seconds: now_ns 1500000000 prints 1.500000.
  std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(show.machine.clock.now_ns) / 1e9);
  std::string line = "{\"t\":";
  line += seconds;
  line += ",\"program\":" + JsonString(g_trace.program) + ",\"event\":\"" + event + "\"";
  for (const TraceField& field : fields) {
    line += ',';
    field.AppendTo(&line);
  }
  line += "}\n";
  // One write per line: lines from parent and child never interleave.
  std::size_t written = 0;
  if (!WriteAll(g_trace.fd, line, &written)) Fail(show, written);
}

TraceFile OpenTraceFile(const pc::ShowState& show, const std::string& program) {
  TraceFile file{-1, program};
  const char* path = show.machine.config.trace_path;
  if (path[0] && !show.dos.trace_failed)
    file.fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return file;
}

TraceFile InstallTrace(TraceFile file) {
  std::swap(file, g_trace);
  return file;
}

}  // namespace dos
