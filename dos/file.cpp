#include "dos/file.h"

#include "dos/clock.h"
#include "dos/program.h"

namespace platform {

bool DosFile::Open(const std::string& name) {
  Close();
  Charge(Work::kFileCall);
  f_ = std::fopen(name.c_str(), "rb");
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

}  // namespace platform
