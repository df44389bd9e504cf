#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace {

using Environment = std::map<std::string, const char*>;

// The arguments are read as Vorlandt reads them: as UTF-8 where the locale is the plain
// C one, and an argument that is not valid text is a syntax error, not dropped.
class KestruneArgumentsTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args, const Environment& locale) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    run.environment = locale;
    run.environment["PATH"] = "/usr/bin:/bin";
    // Only a guard against a hang: a run takes milliseconds, on a busy machine seconds.
    ProgramResult result = RunProgram(ProgramUnderTest("KESTRUNE_BIN"), run);
    result.err = StripTimeStamps(result.err);
    return result;
  }

  ScopedTempDir temp;
};

struct Locale {
  const char* name;
  Environment variables;
};

const std::vector<Locale> kLocales = {
    {"no locale variables", {{"LANG", nullptr}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}}},
    {"LANG=C", {{"LANG", "C"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}}},
    {"LC_ALL=POSIX", {{"LANG", nullptr}, {"LC_ALL", "POSIX"}, {"LC_CTYPE", nullptr}}},
    {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}}},
};

TEST_F(KestruneArgumentsTest, NonAsciiInputFileRunsInEveryLocale) {
  const std::string file = "\xC3\xA9.xml";
  WriteFile(temp / file,
            "<kestrune><execute><commands><command>touch ran.txt</command></commands>"
            "</execute></kestrune>");
  for (const Locale& locale : kLocales) {
    SCOPED_TRACE(locale.name);
    std::remove((temp / "ran.txt").c_str());
    const ProgramResult ran = Run({"-i", file}, locale.variables);
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(PathExists(temp / "ran.txt"));

    const ProgramResult missing = Run({"-i", "manquant-" + file}, locale.variables);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: inputfile does not exist :manquant-" + file + "\n");
  }
}

TEST_F(KestruneArgumentsTest, ArgumentThatCannotBeDecodedIsASyntaxError) {
  WriteFile(temp / "c.xml",
            "<kestrune><execute><commands><command>touch ran.txt</command></commands>"
            "</execute></kestrune>");
  struct Case {
    std::vector<std::string> args;
    const char* err;  // the library's own warning names the argument
  };
  const Case cases[] = {
      {{"-i", "c\xFF.xml"},
       "Warning: Command line argument 2 couldn't be converted to Unicode and will be "
       "ignored.\n"
       "Syntax error detected, aborting.\n"},
      {{"-i", "c.xml", "\xFF"},
       "Warning: Command line argument 3 couldn't be converted to Unicode and will be "
       "ignored.\n"
       "Syntax error detected, aborting.\n"},
  };
  for (const Case& undecodable : cases) {
    SCOPED_TRACE(undecodable.args.back());
    const ProgramResult result = Run(undecodable.args, kLocales.back().variables);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, undecodable.err);
  }
  // In the plain C locale the library takes the bytes as Latin-1 and warns of nothing.
  const ProgramResult plain = Run({"-i", "c.xml", "\xFF"}, kLocales.front().variables);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(plain.err, "Syntax error detected, aborting.\n");
  EXPECT_FALSE(PathExists(temp / "ran.txt"));
}

}  // namespace
