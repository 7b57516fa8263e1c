// DOS files, read the way the run-time library's untyped files read them:
// a read that runs past the end of the file ends the program with run-time
// error 100. Names are used unchanged, relative to the show's directory.
// Called by the picture readers and programs; sizes in bytes. Each call
// charges one DOS call plus the bytes it brought in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <source_location>
#include <string>

namespace dos {

class DosFile {
 public:
  DosFile() = default;
  ~DosFile() { Close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // False when it cannot be opened. Anything but a regular file (a FIFO, a
  // device, a folder) is not read either: one line on stderr says so.
  bool Open(const std::string& name);
  // Reads exactly `bytes`, or ends the program with run-time error 100.
  void Read(void* into, std::uint32_t bytes, std::source_location where = std::source_location::current());
  // Reads up to `bytes`; returns how many came (BlockRead with a result).
  std::uint32_t ReadSome(void* into, std::uint32_t bytes);
  void Close();
  bool is_open() const { return f_ != nullptr; }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace dos
