#include "dos/program_state.h"

#include <cstring>

namespace dos {
namespace {

struct Entry {
  unsigned char* address;
  std::size_t bytes;
  std::size_t initial;  // offset of the start-up value in Registry::initial
};

struct Registry {
  std::vector<Entry> entries;
  std::vector<unsigned char> initial;
};

// Built on first use: registrations run during static initialisation, in any order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterPerProgram(void* address, std::size_t bytes) {
  Registry& r = TheRegistry();
  auto* p = static_cast<unsigned char*>(address);
  r.entries.push_back({p, bytes, r.initial.size()});
  r.initial.insert(r.initial.end(), p, p + bytes);
}

FreshProgramState::FreshProgramState() {
  const Registry& r = TheRegistry();
  saved_.reserve(r.initial.size());
  for (const Entry& e : r.entries) {
    saved_.insert(saved_.end(), e.address, e.address + e.bytes);
    std::memcpy(e.address, r.initial.data() + e.initial, e.bytes);
  }
}

FreshProgramState::~FreshProgramState() {
  const Registry& r = TheRegistry();
  for (const Entry& e : r.entries) std::memcpy(e.address, saved_.data() + e.initial, e.bytes);
}

}  // namespace dos
