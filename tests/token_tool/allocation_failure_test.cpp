#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failing_allocation.h"
#include "file_test_support.h"
#include "file_util.h"
#include "pending_file.h"
#include "platform_files.h"

namespace {

using file_test::DirectoryEntries;

wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

// A write with the failing allocation `allocation`, in a child; true while that allocation was
// reached (the write threw, or went on past a failure it caught).
bool ThrowsAt(long allocation, const std::function<void()>& write) {
  return file_test::RunInChild({}, [&] {
           FailAllocation(allocation);
           try {
             write();
           } catch (const std::bad_alloc&) {
           }
           const bool reached = AllocationFailed();
           FailAllocation(-1);
           return reached;
         }) == 0;
}

class AllocationFailureTest : public file_test::FileTest {};

// Wherever an allocation fails, a write leaves its name with the old content or the whole new
// one, and nothing beside it: every step that can fail comes before the one that cannot be
// undone.
TEST_F(AllocationFailureTest, LeavesTheOldFileOrTheWholeNewOne) {
  struct WriteCase {
    const char* what;
    std::function<void()> write;
  };
  const std::string source = Path("src/page.txt");
  const std::string target = Path("dst/page.txt");
  vorlandt.SetToken("A", "new");
  const std::vector<WriteCase> cases = {
      {"a copy onto an existing file", [&] { vorlandt.CopySourceFile(Wx(source), Wx(target)); }},
      {"an output onto an existing file",
       [&] { vorlandt.ReplaceFromToFile(Wx(source), Wx(target), nullptr); }},
      {"an edit", [&] { vorlandt.ReplaceInFile(Wx(target), nullptr); }},
  };
  for (const WriteCase& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    long allocation = 0;
    for (bool reached = true; reached && allocation < 100000; ++allocation) {
      WriteFile(source, "%A%");
      WriteFile(target, "%A%");
      reached = ThrowsAt(allocation, testCase.write);
      const std::string left = ReadFile(target);
      ASSERT_TRUE(left == "%A%" || left == "new") << "allocation " << allocation << ": " << left;
      ASSERT_EQ(DirectoryEntries(Path("dst")), std::vector<std::string>{"page.txt"})
          << "allocation " << allocation;
    }
    EXPECT_GT(allocation, 1) << "no allocation was made to fail";
  }
}

// A file made with a hidden name keeps no allocation between making it and knowing its name.
TEST_F(AllocationFailureTest, HiddenFileIsNeverLeftBehind) {
  const std::string directory = Path("dst");
  std::filesystem::create_directory(directory);
  for (long allocation = 0; allocation < 3; ++allocation) {
    ThrowsAt(allocation, [&] {
      const int opened = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      PendingFile file;
      if (file.Create(opened, 0600, false)) file.PlaceAsNew("page.txt");
      close(opened);
    });
    std::filesystem::remove(Path("dst/page.txt"));
    EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>())
        << "allocation " << allocation;
  }
}

}  // namespace
