/*
 * Creates a unique directory from a mkdtemp pattern under $TMPDIR, or /tmp when that is unset or
 * empty. The destructor removes it unless the current test has failed.
 */
#include "scoped_temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorlandt-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy. On failure
  // dir stays empty, and the destructor then does nothing.
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory from " << pattern;
    return;
  }
  dir = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
  if (dir.empty()) return;
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept the files of the failed test in " << dir << "\n";
    return;
  }
  std::error_code ignored;
  // Restoring owner access to the top directory lets remove_all get into it even if a test took
  // its permissions away.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir, ignored);
}
