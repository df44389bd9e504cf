#pragma once

#include <string>

/// A fresh directory below $TMPDIR for one test; removed afterwards unless the test failed,
/// in which case its path is printed so the files can be looked at.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The directory, without a trailing separator.
  const std::string& path() const { return dir; }
  /// `relative` below the directory.
  std::string operator/(const std::string& relative) const { return dir + "/" + relative; }

 private:
  std::string dir;
};
