// File-level library state that belongs to the running program (text
// attribute, graphics target, fades, palettes...). Natively every program is
// a fresh process and starts with its own; where a child runs in its
// parent's process (the browser build), StartProgram saves the parent's,
// gives the child the values a fresh process has, and puts the parent's back.
//
// A module names each such variable once, beside its definition:
//   const dos::PerProgram kAttrPerProgram(g_attr);
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace dos {

// Records `bytes` at `address` and their value now (at static initialisation:
// the value a fresh process starts with).
void RegisterPerProgram(void* address, std::size_t bytes);

template <class T>
class PerProgram {
 public:
  static_assert(std::is_trivially_copyable_v<std::remove_cv_t<T>>, "saved and restored as bytes");
  explicit PerProgram(T& variable) {
    RegisterPerProgram(const_cast<std::remove_cv_t<T>*>(&variable), sizeof(T));
  }
};

// While it lives, every registered variable holds its start-up value; the
// values it found come back when it ends.
class FreshProgramState {
 public:
  FreshProgramState();
  ~FreshProgramState();
  FreshProgramState(const FreshProgramState&) = delete;
  FreshProgramState& operator=(const FreshProgramState&) = delete;

 private:
  std::vector<unsigned char> saved_;
};

}  // namespace dos
