#include "memory_guard.h"

#include <new>
#include <stdexcept>

// The standard string reports a failed allocation only by throwing; the program's own code
// works with results, so the throw ends here.

bool TryResize(std::string& text, size_t size) {
  try {
    text.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

bool TryReserve(std::string& text, size_t size) {
  try {
    text.reserve(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}
