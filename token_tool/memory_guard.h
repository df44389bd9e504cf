#pragma once

#include <cstddef>
#include <string>

/// Resizes the string; false instead of an exception when the memory cannot be had.
bool TryResize(std::string& text, size_t size);

/// Reserves room for `size` bytes; false instead of an exception when it cannot be had.
bool TryReserve(std::string& text, size_t size);
