// The program's DOS heap: a first-fit arena the size of the conventional
// memory left to the program. Blocks are rounded up to 8 bytes, as the
// run-time library does, so free sizes match what a program would see.
// Called by scenes for their frames and tables (GetMem/FreeMem, HeapBlock);
// the arena itself (DosHeap) is made by the program's DOS session. Sizes in
// bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <vector>

namespace dos {

class DosHeap {
 public:
  explicit DosHeap(std::uint32_t bytes);

  // nullptr when no free block is large enough.
  void* TryTake(std::uint32_t bytes);
  void Give(void* block, std::uint32_t bytes);
  std::uint32_t LargestFree() const;  // MaxAvail
  std::uint32_t TotalFree() const;    // MemAvail
  std::uint32_t size() const { return size_; }

 private:
  struct FreeBlock {
    std::uint32_t offset, bytes;
  };
  static std::uint32_t Rounded(std::uint32_t bytes) { return (bytes + 7u) & ~7u; }

  std::uint32_t size_;
  std::unique_ptr<std::uint8_t[]> arena_;
  std::vector<FreeBlock> free_;  // ascending offsets, never adjacent
};

// Program-facing heap calls (GetMem, FreeMem, MaxAvail, MemAvail). A request
// that cannot be met ends the program with run-time error 203.
void* GetMem(std::uint32_t bytes, std::source_location where = std::source_location::current());
void FreeMem(void* block, std::uint32_t bytes);
std::uint32_t MaxAvail();
std::uint32_t MemAvail();

// A heap block holding one T, given back when the holder goes.
template <typename T>
class HeapBlock {
 public:
  explicit HeapBlock(std::source_location where = std::source_location::current())
      : p_(static_cast<T*>(GetMem(sizeof(T), where))) {}
  ~HeapBlock() { FreeMem(p_, sizeof(T)); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_;
};

}  // namespace dos
