#include "memory_reserve.h"

#include <cstddef>
#include <memory>
#include <new>

namespace {

// Room for a few report lines and the library's buffers behind them; left untouched, it takes
// address space and no memory.
constexpr size_t kReserveSize = size_t(8) << 20;

std::unique_ptr<char[]> reserve;

}  // namespace

void HoldMemoryReserve() {
  if (reserve == nullptr) reserve.reset(new (std::nothrow) char[kReserveSize]);
}

void ReleaseMemoryReserve() {
  reserve.reset();
}
