#include "pc/shared_segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

SharedSegment SharedSegment::Create(std::size_t bytes) {
  // No MFD_CLOEXEC: the children must inherit it across exec.
  const int fd = memfd_create("pc-machine", MFD_ALLOW_SEALING);
  if (fd < 0) return {-1, nullptr, 0};
  // The size is fixed for good, and so are the seals: no process holding
  // the descriptor can change it under another's mapping.
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    const int error = errno;  // for the caller's message
    close(fd);
    errno = error;
    return {-1, nullptr, 0};
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    const int error = errno;
    close(fd);
    errno = error;
    return {-1, nullptr, 0};
  }
  return {fd, p, bytes};
}

SharedSegment SharedSegment::Attach(int fd, std::size_t bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < bytes) return {-1, nullptr, 0};
  // The seals guarantee the size cannot drop below what we map, and that
  // nobody can lift them.
  constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kSeals) != kSeals) return {-1, nullptr, 0};
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return {-1, nullptr, 0};
  return {fd, p, bytes};
}

SharedSegment::SharedSegment(SharedSegment&& other) noexcept
    : fd_(other.fd_), data_(other.data_), bytes_(other.bytes_) {
  other.fd_ = -1;
  other.data_ = nullptr;
}

SharedSegment::~SharedSegment() {
  if (data_) munmap(data_, bytes_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace pc
