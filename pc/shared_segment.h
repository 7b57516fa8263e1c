// The memory every program of a show shares: an anonymous memfd, sealed so
// its size never changes and the seals cannot be lifted, passed to children
// by descriptor. Called by ProgramMain (hosts/) only; sizes in bytes.
#pragma once

#include <cstddef>

namespace pc {

class SharedSegment {
 public:
  // Creates a zeroed segment of `bytes`; the descriptor is inherited by
  // children. On failure errno says why.
  static SharedSegment Create(std::size_t bytes);
  // Maps a segment a parent handed over; fails when it is smaller than `bytes`.
  static SharedSegment Attach(int fd, std::size_t bytes);

  SharedSegment(SharedSegment&& other) noexcept;
  SharedSegment& operator=(SharedSegment&&) = delete;
  ~SharedSegment();

  void* data() const { return data_; }
  int fd() const { return fd_; }
  bool ok() const { return data_ != nullptr; }

 private:
  SharedSegment(int fd, void* data, std::size_t bytes) : fd_(fd), data_(data), bytes_(bytes) {}
  int fd_;
  void* data_;
  std::size_t bytes_;
};

}  // namespace pc
