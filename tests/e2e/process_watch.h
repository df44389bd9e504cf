#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "run_program.h"

// Helpers of the write-safety tests that start the program on their own and look at it
// through /proc while it runs.

/// The names in the directory, sorted, hidden ones included.
std::vector<std::string> Entries(const std::string& directory);

/// The user and group "nobody" on Debian, who plays the other user of a shared directory.
constexpr uid_t kNobody = 65534;

/// Starts the program in `directory` with its output thrown away (its standard error into
/// the file `errorLog` when one is named), as the user `uid` when it is not -1; the caller
/// signals and reaps it.
pid_t Start(const std::string& directory, const std::vector<std::string>& args,
            uid_t uid = uid_t(-1), const std::string& errorLog = std::string());

/// Runs `body` in a child process as the user and group `uid`, without supplementary groups,
/// which ends with the body (exit code 0) or after kHangGuardSeconds (SIGALRM); the caller
/// reaps it, or ends it with Stop.
pid_t StartAs(uid_t uid, const std::function<void()>& body);

/// Kills the child and reaps it.
void Stop(pid_t child);

/// Waits for the child to end, at most kHangGuardSeconds, then kills it; its wait status.
int Reap(pid_t child);

/// Whether `process` holds a flock lock on the file at `path` now, as /proc/locks shows.
bool HoldsFileLock(pid_t process, const std::string& path);

/// Whether the process sleeps between two tries of a lock that another holds.
bool WaitsForLock(pid_t process);

/// Calls `done` until it says true or kHangGuardSeconds have passed; what it said last.
bool WaitUntil(const std::function<bool()>& done);

bool StartsWith(const std::string& text, const std::string& start);
bool EndsWith(const std::string& text, const std::string& end);

/// The targets of the process's descriptors, as /proc shows them; none once it has ended.
std::vector<std::string> DescriptorTargets(pid_t process);

/// Tries up to `tries` times until `attempt` says it caught the moment it waits for; the
/// number of the try that did, 0 when none did.
int FirstCaught(int tries, const std::function<bool()>& attempt);

/// "exit code N" or "signal SIGNAME", for messages that say how the child ended.
std::string HowItEnded(int status);
