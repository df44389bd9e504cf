/*
 * Checks that StringToBool accepts the words true and false in any case and plain decimal numbers,
 * with nonzero meaning true. For anything else it returns false and stores the given default. The
 * same table runs again under a locale whose decimal point is a comma, to show that numbers read
 * the same there.
 */
#include "string_to_bool.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "run_program.h"
#include "scoped_temp_dir.h"

namespace {

struct Case {
  const char* text;
  bool understood;
  bool value;  // with the default set to the opposite, so a default shows
};

// Leading blanks are taken before a number but not before a word, trailing ones never are, and a
// number that overflows or underflows is refused.
const Case kCases[] = {
    {"TRUE", true, true},    {"True", true, true},    {"tRuE", true, true},
    {"FALSE", true, false},  {"false", true, false},  {"1", true, true},
    {"-1", true, true},      {"2", true, true},       {"0.5", true, true},
    {".5", true, true},      {"5.", true, true},      {"1e3", true, true},
    {"+7", true, true},      {"  1", true, true},     {"\t1", true, true},
    {"1d2", true, true},     {"1D2", true, true},     {"0", true, false},
    {"-0", true, false},     {"0.0", true, false},    {"0e5", true, false},
    {"000", true, false},    {"", false, false},      {"yes", false, false},
    {"no", false, false},    {"on", false, false},    {"off", false, false},
    {" true", false, false}, {"true ", false, false}, {"1 ", false, false},
    {"0x1", false, false},   {"1,5", false, false},   {"inf", false, false},
    {"nan", false, false},   {"1e999", false, false}, {"1e-999", false, false},
    {".", false, false},     {"1e", false, false},    {"+", false, false},
    {"--1", false, false},
};

void ExpectAllCases() {
  for (const Case& c : kCases) {
    for (bool defaultValue : {false, true}) {
      // Starting from the opposite of the default makes a missed write visible: for yes with
      // default true, value starts false and must end true.
      bool value = !defaultValue;
      const bool understood = StringToBool(wxString::FromUTF8(c.text), &value, defaultValue);
      EXPECT_EQ(understood, c.understood) << "«" << c.text << "»";
      EXPECT_EQ(value, c.understood ? c.value : defaultValue) << "«" << c.text << "»";
    }
  }
}

TEST(StringToBoolTest, ReadsWordsAndNumbers) {
  ExpectAllCases();
}

// The locale is built for the test into a temporary directory, so the machine needs only
// the locale sources, not an installed German locale.
TEST(StringToBoolTest, NumbersReadTheSameInALocaleWithADecimalComma) {
  ScopedTempDir locales;
  ProgramRun compile;
  compile.args = {"-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"};
  // Exit code 1 only tells of warnings.
  if (RunProgram("/usr/bin/localedef", compile).exitCode > 1)
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  // LOCPATH points setlocale at the freshly built locale and is unset right after, so nothing
  // later searches the temporary directory.
  setenv("LOCPATH", locales.path().c_str(), 1);
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  unsetenv("LOCPATH");
  ASSERT_NE(chosen, nullptr);
  // Confirms that the locale really uses a comma; otherwise the repeated table would show nothing
  // new.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  ExpectAllCases();
  // Restores the C numeric locale so later tests in the process read numbers as before.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
