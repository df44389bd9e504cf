#pragma once

#include <cerrno>

/// What became of a write.
enum class WriteStatus {
  kWritten,           ///< the whole content is at the name
  kNotOpened,         ///< the file, or the directory that holds it, would not open for the write
  kDirectoryMissing,  ///< a directory of the path is missing (or is not one)
  kNameExists,        ///< a new file was not given the name: something has it already
  kReplaced,          ///< the file was replaced by another while it was being rewritten
  kNotWritten,        ///< the content could not be written or put in place
  kNotClosed,         ///< closing the written file failed: the system may have lost bytes
};

/// What became of a write, and the system's error code where it says why (0: none).
struct WriteResult {
  WriteStatus status = WriteStatus::kWritten;
  int error = 0;

  bool Written() const { return status == WriteStatus::kWritten; }
};

/// A failure with errno, as the system set it, for its reason.
inline WriteResult Failure(WriteStatus status) {
  return {status, errno};
}
