#include "dos/file.h"

#include "pc/machine.h"
#include "dos/program.h"

namespace platform {

bool DosFile::Open(const std::string& name) {
  Close();
  Pc().Advance(Pc().cost().file_call);
  f_ = std::fopen(name.c_str(), "rb");
  return f_ != nullptr;
}

std::uint32_t DosFile::ReadSome(void* into, std::uint32_t bytes) {
  Machine& pc = Pc();
  const auto got = static_cast<std::uint32_t>(f_ ? std::fread(into, 1, bytes, f_) : 0);
  pc.Advance(pc.cost().file_call + pc.cost().file_byte * got);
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
