#include "dos/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/clock.h"
#include "dos/process_context.h"
#include "dos/program.h"

namespace dos {

bool DosFile::Open(const std::string& name) {
  Close();
  Charge(Work::kFileCall);
  // Without O_NONBLOCK a FIFO would hold the open until a writer came. Only
  // a regular file is data: anything else reads as a missing file, said once.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    std::fflush(stdout);  // the program's own lines so far come first
    std::fprintf(stderr, "%s: %s is not a regular file; not read\n", Process().program.c_str(), name.c_str());
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f_ = ::fdopen(fd, "rb");
  if (!f_) ::close(fd);
  return f_ != nullptr;
}

std::uint32_t DosFile::ReadSome(void* into, std::uint32_t bytes) {
  const auto got = static_cast<std::uint32_t>(f_ ? std::fread(into, 1, bytes, f_) : 0);
  Charge(Work::kFileCall);
  Charge(Work::kFileByte, got);
  return got;
}

void DosFile::Read(void* into, std::uint32_t bytes, std::source_location where) {
  if (ReadSome(into, bytes) != bytes) {
    Close();
    RunError(100, where);
  }
}

void DosFile::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

}  // namespace dos
