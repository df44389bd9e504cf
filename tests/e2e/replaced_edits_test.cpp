#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "process_watch.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

// Edits whose file another writer replaces or rewrites while they run: a run that reports
// success has its change in the file, and one that does not leaves the file as the other left
// it and says why.

namespace {

const char kReplaced[] = "Error: Vorlandt: File f.txt was replaced while it was being rewritten\n";
const char kLockWaitedFor[] =
    "Error: Vorlandt: File f.txt cannot be written: Resource temporarily unavailable\n";

// How an edited file can be rewritten: with a second hard link it is written in place, with a
// single name it is replaced by a new file.
struct Route {
  const char* name;
  bool hardLink;
  int runs;  // edits at once
};

void PrintTo(const Route& route, std::ostream* out) {
  *out << route.name;
}

std::string RouteName(const ::testing::TestParamInfo<Route>& route) {
  return route.param.name;
}

class ReplacedEditTest : public ::testing::TestWithParam<Route> {
 protected:
  ReplacedEditTest() : file(dir / "f.txt") {}

  // The file, with a second name when the route writes in place.
  void MakeFile(const std::string& text) {
    std::filesystem::remove(dir / "second.txt");
    WriteFile(file, text);
    if (GetParam().hardLink) std::filesystem::create_hard_link(file, dir / "second.txt");
  }

  ScopedTempDir dir;
  const std::string file;
};

// The text with the edits of the runs `done` (token Tn becoming vn) made.
std::string Edited(std::string text, const std::set<int>& done) {
  for (const int run : done) {
    const std::string reference = "%T" + std::to_string(run) + "%";
    const std::string value = "v" + std::to_string(run);
    // Built anew in one pass: replacing in place would move the rest of the text each time.
    std::string edited;
    size_t from = 0;
    for (size_t at = text.find(reference); at != std::string::npos;
         at = text.find(reference, from)) {
      edited.append(text, from, at - from).append(value);
      from = at + reference.size();
    }
    text = edited.append(text, from, std::string::npos);
  }
  return text;
}

// Many edits of one 2 MB file at once, each changing a token of its own. Every edit either
// ends with 0 and its change in the file, or with 1 and one of the two reasons, and the file
// holds exactly the changes of the runs that succeeded.
TEST_P(ReplacedEditTest, EveryEditThatSucceedsIsInTheFile) {
  const int runs = GetParam().runs;
  std::string block;
  for (int run = 1; run <= runs; ++run) {
    block += "line %T" + std::to_string(run) + "% of the shared file\n";
    WriteFile(dir / ("t" + std::to_string(run) + ".xml"),
              "<tokens><token name=\"T" + std::to_string(run) + "\">v" + std::to_string(run) +
                  "</token></tokens>");
  }
  std::string before;
  while (before.size() < 2 * 1024 * 1024) before += block;
  // A lost edit does not show in every trial.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int trial = 0; trial < 4 && !HasFailure() && std::chrono::steady_clock::now() < end;
       ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    MakeFile(before);
    std::vector<pid_t> children;
    for (int run = 1; run <= runs; ++run) {
      const std::string number = std::to_string(run);
      children.push_back(Start(dir.path(), {"-t", "t" + number + ".xml", "-e", "f.txt"}, uid_t(-1),
                               dir / ("run" + number + ".err")));
    }
    std::set<int> done;
    for (int run = 1; run <= runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string ended = HowItEnded(Reap(children[size_t(run - 1)]));
      const std::string errors =
          StripTimeStamps(ReadFile(dir / ("run" + std::to_string(run) + ".err")));
      if (ended == "exit code 0") {
        done.insert(run);
        EXPECT_EQ(errors, "");
      } else {
        EXPECT_EQ(ended, "exit code 1");
        EXPECT_TRUE(errors == kReplaced || errors == kLockWaitedFor) << errors;
      }
    }
    const std::string now = ReadFile(file);
    for (int run = 1; run <= runs; ++run) {
      const bool edited = now.find("%T" + std::to_string(run) + "%") == std::string::npos;
      EXPECT_EQ(edited, done.count(run) == 1)
          << "run " << run << (edited ? " failed, its edit is in" : " succeeded, its edit is lost");
    }
    EXPECT_TRUE(now == Edited(before, done)) << "the file holds a text no runs made";
    if (GetParam().hardLink) {
      EXPECT_TRUE(ReadFile(dir / "second.txt") == now);
    }
  }
}

// An edit stopped while it holds the file's lock, the file then replaced by another writer
// as `mv` replaces it: the edit does not go into the file no name shows any more, and the run
// says so. Stopped in the instant between taking the lock and looking at the name, the run
// finds the new file there, as after a run before it, and edits that one instead.
TEST_P(ReplacedEditTest, EditOfAFileReplacedMeanwhileFails) {
  WriteFile(dir / "tok.xml", "<tokens><token name=\"V\">NEW</token></tokens>");
  std::string before;
  for (int line = 0; line < 80000; ++line) before += "line %V% of the long file\n";
  const std::string other = "the other writer's %V%\n";
  const std::string errors = dir / "edit.err";
  // The run may have written by the time it stops, or not yet looked at the name: then it is
  // tried again.
  const int caught = FirstCaught(20, [&] {
    MakeFile(before);
    struct stat original = {};
    stat(file.c_str(), &original);
    const pid_t edit = Start(dir.path(), {"-t", "tok.xml", "-e", "f.txt"}, uid_t(-1), errors);
    int status = 0;
    bool ended = false;
    WaitUntil([&] {
      if (HoldsFileLock(edit, file)) return true;
      ended = waitpid(edit, &status, WNOHANG) == edit;
      return ended;
    });
    if (ended) return false;
    kill(edit, SIGSTOP);
    if (waitpid(edit, &status, WUNTRACED) != edit || !WIFSTOPPED(status)) return false;
    struct stat now = {};
    const bool inside = HoldsFileLock(edit, file) && stat(file.c_str(), &now) == 0 &&
                        now.st_ino == original.st_ino && ReadFile(file) == before;
    if (inside) {
      WriteFile(dir / "f.new", other);
      EXPECT_EQ(rename((dir / "f.new").c_str(), file.c_str()), 0);
    }
    kill(edit, SIGCONT);
    const std::string endedAs = HowItEnded(Reap(edit));
    if (!inside) return false;
    if (endedAs == "exit code 0") {
      EXPECT_EQ(StripTimeStamps(ReadFile(errors)), "");
      EXPECT_EQ(ReadFile(file), "the other writer's NEW\n") << "a run that succeeded lost its edit";
      return false;
    }
    EXPECT_EQ(endedAs, "exit code 1");
    EXPECT_EQ(StripTimeStamps(ReadFile(errors)), kReplaced);
    EXPECT_EQ(ReadFile(file), other);
    return true;
  });
  EXPECT_NE(caught, 0) << "the edit was never stopped holding the lock before its write";
  for (const std::string& name : Entries(dir.path())) EXPECT_FALSE(StartsWith(name, ".vorlandt-"));
}

INSTANTIATE_TEST_SUITE_P(Routes, ReplacedEditTest,
                         ::testing::Values(Route{"InPlace", true, 9}, Route{"ByRename", false, 16}),
                         RouteName);

}  // namespace
