#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Helpers of the write-safety tests that start the program on their own and look at it
// through /proc while it runs.

/// The names in the directory, sorted, hidden ones included.
std::vector<std::string> Entries(const std::string& directory);

/// Starts the program in `directory` with its output thrown away, as the user `uid` when it
/// is not -1; the caller signals and reaps it.
pid_t Start(const std::string& directory, const std::vector<std::string>& args,
            uid_t uid = uid_t(-1));

bool StartsWith(const std::string& text, const std::string& start);
bool EndsWith(const std::string& text, const std::string& end);

/// The targets of the process's descriptors, as /proc shows them; none once it has ended.
std::vector<std::string> DescriptorTargets(pid_t process);

/// Tries up to `tries` times until `attempt` says it caught the moment it waits for; the
/// number of the try that did, 0 when none did.
int FirstCaught(int tries, const std::function<bool()>& attempt);

/// "exit code N" or "signal SIGNAME", for messages that say how the child ended.
std::string HowItEnded(int status);
