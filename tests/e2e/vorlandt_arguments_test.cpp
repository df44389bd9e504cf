/*
 * Checks one rule of the command line end to end: any option given an empty value, whether as a
 * separate empty argument or as a long form ending in "=", ends the run with exit code 1 before
 * any file is touched. The binary runs in a temporary directory holding a token file, a template
 * and a configuration, and afterwards the template and the directory listing must be unchanged.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace {

const char kTemplate[] = "value %V%\n";

// An option given with an empty value, as "$OUT" gives it with OUT unset, is a syntax
// error: nothing runs, and the files stay as they are.
TEST(VorlandtArgumentsTest, OptionWithAnEmptyValueIsASyntaxError) {
  ScopedTempDir temp;
  WriteFile(temp / "tokens.xml", "<tokens><token name='V'>1</token></tokens>");
  WriteFile(temp / "page.txt", kTemplate);
  // Without its -d this configuration rewrites page.txt in place.
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><parseFiles><files><file><source>page.txt</source></file>"
            "</files></parseFiles></parse></vorlandt>");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Each option appears once. The last case shows that every empty option is reported, one line
  // each, with -d before -e even though -e comes first on the command line, and that configuration
  // mode does not hide an empty -e.
  const Case cases[] = {
      {{"-c", "c.xml", "-d", ""}, "Error: Option -d/--dstdir has an empty value.\n"},
      {{"-c", "c.xml", "--dstdir="}, "Error: Option -d/--dstdir has an empty value.\n"},
      {{"-c", "c.xml", "-s", "", "-d", "out"}, "Error: Option -s/--srcdir has an empty value.\n"},
      {{"-c", "", "-t", "tokens.xml", "-e", "page.txt"},
       "Error: Option -c/--cfg has an empty value.\n"},
      {{"-t", "", "-e", "page.txt"}, "Error: Option -t/--token has an empty value.\n"},
      {{"-t", "tokens.xml", "-i", "", "-o", "out.txt"},
       "Error: Option -i/--input has an empty value.\n"},
      {{"-t", "tokens.xml", "-i", "page.txt", "--output="},
       "Error: Option -o/--output has an empty value.\n"},
      {{"-t", "tokens.xml", "-e", ""}, "Error: Option -e/--edit has an empty value.\n"},
      {{"-e", "", "-c", "c.xml", "-d", "", "-v"},
       "Error: Option -d/--dstdir has an empty value.\n"
       "Error: Option -e/--edit has an empty value.\n"},
  };
  for (const Case& empty : cases) {
    SCOPED_TRACE(empty.err);
    ProgramRun run;
    run.args = empty.args;
    run.workingDirectory = temp.path();
    const ProgramResult result = RunProgram(ProgramUnderTest("VORLANDT_BIN"), run);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // stderr ends with the same abort line as other syntax errors, but carries no usage text.
    EXPECT_EQ(StripTimeStamps(result.err),
              std::string(empty.err) + "Error: Syntax error detected, aborting.\n");
  }
  // The template is unchanged and only the three files written above exist, so no output was
  // created.
  EXPECT_EQ(ReadFile(temp / "page.txt"), kTemplate);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c.xml", "page.txt", "tokens.xml"}));
}

}  // namespace
