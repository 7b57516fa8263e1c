/*
 * Manages one byte arena as a list of free extents sorted by offset. TryTake cuts the first block
 * that fits from the front of a free extent. Give puts a block back by its offset and merges it
 * with any touching neighbour, so no two free extents are ever adjacent. The program-facing calls
 * all go through g_heap, which InstallHeap must set before any of them runs.
 */
#include "dos/heap.h"

#include <algorithm>
#include <utility>

#include "dos/clock.h"
#include "dos/program.h"
#include "dos/service_state.h"

namespace dos {

// The size is cut down to a multiple of 8, so 1003 becomes 1000; a zero size still allocates 8
// bytes but adds no free extent, so every take then fails.
DosHeap::DosHeap(std::uint32_t bytes)
    : size_(bytes & ~7u), arena_(new std::uint8_t[size_ ? size_ : 8]) {
  if (size_) free_.push_back({0, size_});
}

void* DosHeap::TryTake(std::uint32_t bytes) {
  // A request of zero bytes takes 8; Give rounds the same way, so both sides agree on the block's
  // size.
  const std::uint32_t need = Rounded(bytes ? bytes : 1);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->bytes < need) continue;
    void* block = arena_.get() + it->offset;
    // The block comes from the low end of the extent: 24 bytes taken from {0, 40} leave {24, 16}.
    it->offset += need;
    it->bytes -= need;
    if (it->bytes == 0) free_.erase(it);
    return block;
  }
  return nullptr;
}

void DosHeap::Give(void* block, std::uint32_t bytes) {
  if (!block) return;
  const auto offset = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(block) - arena_.get());
  // The caller must pass the size it asked for, since only that size is put back.
  const std::uint32_t n = Rounded(bytes ? bytes : 1);
  auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                             [](const FreeBlock& f, std::uint32_t o) { return f.offset < o; });
  it = free_.insert(it, {offset, n});
  // Merge with the neighbours so the largest free block is what a program expects.
  if (it + 1 != free_.end() && it->offset + it->bytes == (it + 1)->offset) {
    it->bytes += (it + 1)->bytes;
    free_.erase(it + 1);
  }
  if (it != free_.begin() && (it - 1)->offset + (it - 1)->bytes == it->offset) {
    (it - 1)->bytes += it->bytes;
    free_.erase(it);
  }
}

std::uint32_t DosHeap::LargestFree() const {
  std::uint32_t best = 0;
  for (const FreeBlock& f : free_) best = std::max(best, f.bytes);
  return best;
}

std::uint32_t DosHeap::TotalFree() const {
  std::uint32_t total = 0;
  for (const FreeBlock& f : free_) total += f.bytes;
  return total;
}

namespace {
DosHeap* g_heap = nullptr;  // the running program's, installed by its session
}  // namespace

// Returns the heap it replaces so the session can put it back later.
DosHeap* InstallHeap(DosHeap* heap) { return std::exchange(g_heap, heap); }

void* GetMem(std::uint32_t bytes, std::source_location where) {
  Charge(Work::kBiosCall);
  void* block = g_heap->TryTake(bytes);
  // RunError ends the program, so callers never receive a null block.
  if (!block) RunError(203, where);
  return block;
}

void FreeMem(void* block, std::uint32_t bytes) { g_heap->Give(block, bytes); }
std::uint32_t MaxAvail() { return g_heap->LargestFree(); }
std::uint32_t MemAvail() { return g_heap->TotalFree(); }

}  // namespace dos
