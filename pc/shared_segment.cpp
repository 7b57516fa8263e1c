#include "pc/shared_segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SharedSegment SharedSegment::Create(std::size_t bytes) {
  // No MFD_CLOEXEC: the children must inherit it across exec.
  const int fd = memfd_create("pc-machine", MFD_ALLOW_SEALING);
  if (fd < 0) return {-1, nullptr, 0};
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0) {
    close(fd);
    return {-1, nullptr, 0};
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return {-1, nullptr, 0};
  }
  return {fd, p, bytes};
}

SharedSegment SharedSegment::Attach(int fd, std::size_t bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < bytes) return {-1, nullptr, 0};
  // The seal guarantees the size cannot drop below what we map.
  if (!(fcntl(fd, F_GET_SEALS) & F_SEAL_SHRINK)) return {-1, nullptr, 0};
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

}  // namespace platform
