/*
 * Tests the cap on how large token replacement may make a text. ReplaceTokenBytes is checked
 * directly against a small byte bound. File rewrites whose tokens double at each level must fail
 * with a message naming the 1073741824-byte limit and leave the directory as it was. ReplaceTokens
 * hands back its input unchanged past the bound. A child process with a limited address space
 * checks that an allocation failure is reported as an error message.
 */
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_replacement.h"
#include "file_test_support.h"
#include "file_util.h"

namespace {

using file_test::CapturedMessages;
using file_test::ChildSettings;
using file_test::DirectoryEntries;
using file_test::Message;
using file_test::MessagesAre;
using file_test::RunInChild;

wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

// T0 = %T1%%T1%, T1 = %T2%%T2%, ... : the text "%T0%" doubles at every level.
void SetDoublingTokens(Vorlandt& vorlandt, int levels, const std::string& last) {
  // Level i's value holds two references to level i+1, so "%T0%" expands to 2^levels copies of
  // `last`. With 40 levels and "x" that is 2^40 bytes, far past the bound.
  for (int i = 0; i < levels; ++i) {
    const std::string next = "%T" + std::to_string(i + 1) + "%";
    vorlandt.SetToken(Wx("T" + std::to_string(i)), Wx(next + next));
  }
  vorlandt.SetToken(Wx("T" + std::to_string(levels)), Wx(last));
}

TEST(ExpansionBoundTest, ResultOfExactlyTheBoundIsMadeAndOneByteMoreIsRefused) {
  TokenValues builtins;
  TokenValues tokens;
  tokens.Set("A", "xx");
  tokens.Set("N", "<%A%>");
  const ReplacementTables tables = {builtins, tokens, 10};
  ReplacedText result;
  // The argument before `result` is the size bound. 6 fits "<xx>xx" exactly: "<" plus "xx" plus
  // ">" from N, then "xx" from A.
  ASSERT_EQ(ReplaceTokenBytes(tables, "%N%%A%", 0, 6, result), ReplacementResult::kReplaced);
  EXPECT_EQ(std::string(result.bytes.get(), result.size), "<xx>xx");
  EXPECT_EQ(ReplaceTokenBytes(tables, "%N%%A%", 0, 5, result), ReplacementResult::kTooLarge);
  // A refused result holds no buffer.
  EXPECT_FALSE(result.bytes);
  // Text that stays as it is needs no room of its own.
  EXPECT_EQ(ReplaceTokenBytes(tables, "%X% 50% %", 0, 0, result), ReplacementResult::kReplaced);
  EXPECT_FALSE(result.bytes);
}

class ExpansionBoundFileTest : public file_test::FileTest {};

TEST_F(ExpansionBoundFileTest, DoublingValuesStopWithAnErrorAndNothingIsWritten) {
  struct Case {
    const char* what;
    int levels;
    unsigned recursion;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"forty levels at the greatest limit", 40, 256, "a %T0% b\n"},
      {"eight references per value at the default limit", 0, 10, "%E%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file_test::ClearMessages();
    vorlandt.ClearTokens();
    vorlandt.SetRecursion(c.recursion);
    SetDoublingTokens(vorlandt, c.levels, "x");
    vorlandt.SetToken("E", "%E%%E%%E%%E%%E%%E%%E%%E%");
    WriteFile(Path("page.txt"), c.text);
    // Cleared again after setup, so only the two rewrite failures are expected.
    file_test::ClearMessages();
    EXPECT_FALSE(vorlandt.ReplaceInFile(Wx(Path("page.txt")), nullptr));
    EXPECT_FALSE(
        vorlandt.ReplaceFromToFile(Wx(Path("page.txt")), Wx(Path("out/page.txt")), nullptr));
    const std::string message = "Vorlandt: The text of file " + Path("page.txt") +
                                " grows beyond 1073741824 bytes while its tokens are replaced";
    // One message per call; both name the input file, since the size check comes before any output
    // exists.
    EXPECT_EQ(CapturedMessages(), std::vector<Message>({{50, message}, {50, message}}));
    EXPECT_EQ(ReadFile(Path("page.txt")), c.text);
    // Neither the out/ directory nor a temporary file is left behind.
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"page.txt"});
  }
}

TEST_F(ExpansionBoundFileTest, ReplaceTokensGivesTheTextAsItWasBeyondTheBound) {
  vorlandt.SetRecursion(256);
  SetDoublingTokens(vorlandt, 40, "x");
  // Only the first token overflows, yet "%T39%" (which alone gives "xx") stays too: once the whole
  // result would pass the bound, no token in the text is replaced.
  EXPECT_EQ(vorlandt.ReplaceTokens("path/%T0%/%T39%", 0), "path/%T0%/%T39%");
  // %T38% becomes two %T39%, each of which becomes "xx", giving "xxxx".
  EXPECT_EQ(vorlandt.ReplaceTokens("path/%T38%", 0), "path/xxxx");
}

// Reads the process's address space in bytes from /proc.
std::uint64_t AddressSpaceInUse() {
  // The first field of statm is the total program size in pages; multiplying by the page size
  // gives bytes.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * std::uint64_t(sysconf(_SC_PAGESIZE));
}

TEST_F(ExpansionBoundFileTest, AResultThatFindsNoMemoryIsAnErrorWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than a limit leaves";
#endif
  // 2^19 copies of 1 KiB: 512 MiB, within the bound, beyond the 128 MiB the child may add.
  vorlandt.SetRecursion(256);
  SetDoublingTokens(vorlandt, 19, std::string(1024, 'x'));
  WriteFile(Path("page.txt"), "%T0%");
  file_test::ClearMessages();
  ChildSettings settings;
  // The child may grow by 128 MiB beyond what it already uses, so the 512 MiB result cannot be
  // allocated there.
  settings.addressSpaceLimit = AddressSpaceInUse() + (std::uint64_t(128) << 20);
  // Run in a child so the address-space limit never binds the test process.
  const int status = RunInChild(settings, [&] {
    const bool failed =
        !vorlandt.ReplaceFromToFile(Wx(Path("page.txt")), Wx(Path("out.txt")), nullptr);
    return failed &&
           MessagesAre({{50, "Vorlandt: Not enough memory to rewrite file " + Path("page.txt")}});
  });
  EXPECT_EQ(status, 0);
  // The failed rewrite leaves no output or temporary file.
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"page.txt"});
}

}  // namespace
