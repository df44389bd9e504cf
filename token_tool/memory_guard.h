#pragma once

#include <cstddef>
#include <string>

/// Resizes the string; false instead of an exception when the memory cannot be had.
bool TryResize(std::string& text, size_t size);

/// Reserves room for `size` bytes; false instead of an exception when it cannot be had.
bool TryReserve(std::string& text, size_t size);

/// Asks the system to back the memory from `begin` on for `size` bytes with large pages where
/// it can, before the memory is first touched: a large text then costs a few hundred page
/// faults instead of one for every 4 KiB. Only advice; nothing happens where it is not taken.
void AdviseLargePages(void* begin, size_t size);
