#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>

// A new file made beside the name it will take, so that the name shows either what it held
// or the whole new file, never a part of it. Every function that fails leaves errno as the
// system set it.

/// Holds SIGINT, SIGTERM and SIGHUP back while it lives; one that arrives meanwhile is taken
/// when it ends, so that the run ends as it would have, only later.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous;
};

/// A directory for *at calls: a descriptor (or AT_FDCWD) and the path of the directory
/// relative to it ("." for the descriptor's directory itself).
struct DirectoryPlace {
  int descriptor;
  std::string path;
  /// `name` in the directory, relative to the descriptor.
  std::string Join(const std::string& name) const;
};

/// A file being made in a directory, with no name until it is put in place (or with a
/// hidden random one that is removed again on SIGINT, SIGTERM and SIGHUP where the file system
/// has no unnamed files). Discarded when it is destroyed before it is put in place.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Creates the file with `mode` (less the umask) in the directory, which must stay open
  /// while this file lives; a named one only when `unnamedFirst` is false. False when no file
  /// can be made there.
  bool Create(const DirectoryPlace& directory, mode_t mode, bool unnamedFirst = true);
  /// The descriptor, open for writing.
  int Descriptor() const { return descriptor; }

  /// How putting the file in place ended; the name is unchanged unless it is kPlaced.
  enum class PlaceResult {
    kPlaced,
    kNotClosed,    ///< closing the file failed: the system may have lost some of its bytes
    kNameTaken,    ///< every random name tried was taken already (errno EEXIST)
    kNameExists,   ///< LinkAsNew: the name exists (errno EEXIST)
    kNameChanged,  ///< ReplaceName: the name no longer is the file expected
    kNotPlaced,    ///< the system refused to give the file a name or to rename it
  };
  /// Closes the file and gives it the name (in the file's directory), which must not exist.
  PlaceResult LinkAsNew(const std::string& name);
  /// Closes the file and renames it over the name (in the file's directory): when `expected`
  /// is given, only while the name (not followed when it is a link) still is that file.
  PlaceResult ReplaceName(const std::string& name, const struct stat* expected);
  /// Closes and removes the file.
  void Discard();

 private:
  bool GiveRandomName();
  bool TakeRandomName(const std::function<bool(const std::string&)>& make);
  bool Close();

  DirectoryPlace place = {-1, std::string()};
  int descriptor = -1;
  bool unnamed = false;
  std::string name;  // relative to the place's descriptor; empty while the file has none
};

/// True when the status describes the same file as `expected` (device and inode).
bool SameIdentity(const struct stat& status, const struct stat& expected);
