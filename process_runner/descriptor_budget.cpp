#include "descriptor_budget.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>

namespace {

// Ours while a command runs: two capture files and the copies of the three standard streams.
// /dev/null is open only before the library opens anything, so it fits within the rest.
constexpr int kOwnDescriptors = 5;
// wxExecute in wxWidgets 3.2, synchronous with events: each call makes the console event
// loop's wake-up pipe; the first call also makes the SIGCHLD wake-up pipe and the epoll
// instance, and the library holds on to those three until it shuts down. Without room for any
// of them, wxExecute crashes after it has started the command.
constexpr int kLibraryDescriptorsPerCall = 2;
constexpr int kLibraryDescriptorsKept = 3;

bool libraryDescriptorsKept = false;

// The soft limit, which is the one the system enforces; "unlimited" as the largest descriptor
// number there can be.
rlim_t OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > rlim_t(INT_MAX))
    return rlim_t(INT_MAX);
  return limit.rlim_cur;
}

}  // namespace

int CountFreeDescriptors(int wanted) {
  // Probing asks nothing of /proc and opens nothing; it stops after the first `wanted` free
  // numbers, so a high limit costs no more than the descriptors in use below them.
  const rlim_t limit = OpenFileLimit();
  int freeCount = 0;
  for (rlim_t fd = 0; fd < limit && freeCount < wanted; ++fd) {
    if (fcntl(int(fd), F_GETFD) == -1 && errno == EBADF) ++freeCount;
  }
  return freeCount;
}

bool CommandDescriptorsAreFree(wxString& problem) {
  const int needed = kOwnDescriptors + kLibraryDescriptorsPerCall +
                     (libraryDescriptorsKept ? 0 : kLibraryDescriptorsKept);
  const int freeCount = CountFreeDescriptors(needed);
  if (freeCount >= needed) return true;
  problem = wxString::Format(
      "Cannot start the command within the limit of %llu open files: it needs %d free "
      "descriptors, free now: %d",
      static_cast<unsigned long long>(OpenFileLimit()), needed, freeCount);
  return false;
}

void NoteLibraryDescriptorsKept() {
  libraryDescriptorsKept = true;
}
