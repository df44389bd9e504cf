#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {
long remaining = -1;
bool failed = false;
}  // namespace

void FailAllocation(long allocation) {
  remaining = allocation;
  failed = false;
}

bool AllocationFailed() {
  return failed;
}

void* operator new(std::size_t size) {
  if (remaining >= 0 && remaining-- == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
