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

// Every plain form of operator new and delete is replaced, so that all of them pair with one
// another (a sanitizer's own forms would take the ones left out).
void* operator new(std::size_t size) {
  if (remaining >= 0 && remaining-- == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete[](void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
