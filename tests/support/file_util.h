#pragma once

#include <string>

/// Writes the bytes to the file, creating its missing directories; fails the test otherwise.
void WriteFile(const std::string& path, const std::string& bytes);
/// The bytes of the file; fails the test and gives "" when it cannot be read.
std::string ReadFile(const std::string& path);
/// True when a file (of any kind, a directory included) exists at the path.
bool PathExists(const std::string& path);
