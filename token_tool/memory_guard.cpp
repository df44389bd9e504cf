#include "memory_guard.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace {

// The standard string reports a failed allocation only by throwing; the program's own code
// works with results, so the throw ends here.
template <typename Grow>
bool WithoutThrowing(Grow grow) {
  try {
    grow();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

bool TryResize(std::string& text, size_t size) {
  return WithoutThrowing([&] { text.resize(size); });
}

bool TryReserve(std::string& text, size_t size) {
  return WithoutThrowing([&] { text.reserve(size); });
}

void AdviseLargePages(void* begin, size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the range can be advised; smaller ranges gain nothing.
  const std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + size) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)size;
#endif
}
