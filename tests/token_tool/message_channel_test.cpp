/*
 * Tests for the message channel. Output goes through Vorlandt::LogMessage to an installed
 * callback, either ShowMessage, which routes by level and the global verboseMode to stdout or
 * stderr, or RecordMessage, which stores level and text in the global `received`. CaptureOutput
 * redirects descriptors 1 and 2 into temporary files for the span of one action, so the tests can
 * compare exactly what was printed. Tests that use `received` clear it first because it is shared,
 * and VerboseModeGuard restores verboseMode for the next test.
 */
#include "message_channel.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/string.h>

#include "run_program.h"
#include "vorlandt.h"

namespace {

struct Captured {
  std::string out;
  std::string err;
};

std::string ReadAllOf(FILE* file) {
  std::string bytes;
  // Writing leaves the file position at the end, so reading must start from the beginning.
  std::rewind(file);
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  return bytes;
}

// Runs `action` with file descriptors 1 and 2 pointing at temporary files, so that both the
// C runtime's standard output and the wxWidgets console log land there.
Captured CaptureOutput(const std::function<void()>& action) {
  // Flushing before the redirect keeps output buffered earlier out of the capture. Flushing after
  // the action puts all of its output into the files before 1 and 2 are restored.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* outFile = std::tmpfile();
  FILE* errFile = std::tmpfile();
  // The saved duplicates let the original stdout and stderr be restored and then closed, so each
  // call leaves no extra descriptor open.
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  dup2(fileno(outFile), 1);
  dup2(fileno(errFile), 2);
  action();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  // Only stderr goes through StripTimeStamps before comparison.
  Captured captured{ReadAllOf(outFile), StripTimeStamps(ReadAllOf(errFile))};
  std::fclose(outFile);
  std::fclose(errFile);
  return captured;
}

// Sets verboseMode for one test and puts it back afterwards.
class VerboseModeGuard {
 public:
  explicit VerboseModeGuard(bool value) : saved(verboseMode) { verboseMode = value; }
  ~VerboseModeGuard() { verboseMode = saved; }

 private:
  // The verboseMode value seen at construction, written back by the destructor.
  bool saved;
};

struct Received {
  int level;
  std::optional<std::string> text;
};

std::vector<Received> received;

void RecordMessage(int level, const char* text) {
  // A null text is kept as nullopt, so it stays distinct from an empty string.
  received.push_back({level, text == nullptr ? std::nullopt : std::optional<std::string>(text)});
}

struct RoutingCase {
  int level;
  bool verbose;
  const char* out;
  const char* err;
};

TEST(MessageChannelTest, ShowMessageRoutesEachLevelBand) {
  // The table shows the bands. Any level below 100, including negative ones, goes to stderr with
  // "Error: " whatever verboseMode is. 100 to 200 goes to stdout. Above 200, output appears on
  // stdout only in verbose mode, so 201 is silent when quiet and printed when verbose.
  const RoutingCase cases[] = {
      {INT_MIN, false, "", "Error: Vorlandt: Copied a --> b\n"},
      {-1, false, "", "Error: Vorlandt: Copied a --> b\n"},
      {1, false, "", "Error: Vorlandt: Copied a --> b\n"},
      {50, true, "", "Error: Vorlandt: Copied a --> b\n"},
      {99, false, "", "Error: Vorlandt: Copied a --> b\n"},
      {100, false, "Vorlandt: Copied a --> b\n", ""},
      {200, false, "Vorlandt: Copied a --> b\n", ""},
      {201, false, "", ""},
      {201, true, "Vorlandt: Copied a --> b\n", ""},
      {300, false, "", ""},
      {300, true, "Vorlandt: Copied a --> b\n", ""},
      {INT_MAX, true, "Vorlandt: Copied a --> b\n", ""},
  };
  for (const RoutingCase& routing : cases) {
    SCOPED_TRACE("level " + std::to_string(routing.level) +
                 (routing.verbose ? " verbose" : " quiet"));
    VerboseModeGuard verbose(routing.verbose);
    // A fresh object for each case keeps one case's state out of the next.
    Vorlandt vorlandt;
    vorlandt.SetCallback(ShowMessage);
    const Captured captured = CaptureOutput(
        [&] { vorlandt.LogMessage(routing.level, "Copied %s --> %s", wxString("a"), "b"); });
    EXPECT_EQ(captured.out, routing.out);
    EXPECT_EQ(captured.err, routing.err);
  }
}

TEST(MessageChannelTest, CallbackGetsLevelAndPrefixedTextUnchanged) {
  received.clear();
  Vorlandt vorlandt;
  vorlandt.SetCallback(RecordMessage);
  // The level reaches the callback unchanged even when negative or above 200, and the text is
  // printf-formatted with "Vorlandt: " prepended.
  vorlandt.LogMessage(-7, "%i tokens found, %u added", -3, 4u);
  vorlandt.LogMessage(300, "took %.3fs", 1.5);
  vorlandt.LogMessage(200, "Configuration has no <parseFiles> section.");
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].level, -7);
  EXPECT_EQ(received[0].text, "Vorlandt: -3 tokens found, 4 added");
  EXPECT_EQ(received[1].level, 300);
  EXPECT_EQ(received[1].text, "Vorlandt: took 1.500s");
  EXPECT_EQ(received[2].text, "Vorlandt: Configuration has no <parseFiles> section.");
}

TEST(MessageChannelTest, WithoutCallbackNothingIsDeliveredOrPrinted) {
  received.clear();
  VerboseModeGuard verbose(true);
  Vorlandt vorlandt;
  const Captured silent = CaptureOutput([&] {
    vorlandt.LogMessage(50, "File %s does not exist", "a.txt");
    vorlandt.LogMessage(200, "Opened token file %s", "t.xml");
    // SetRecursion is called here too, to show that it prints nothing while no callback is
    // installed.
    vorlandt.SetRecursion(20);
  });
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");

  vorlandt.SetCallback(RecordMessage);
  // Setting nullptr removes the callback that was installed just before, so the later message
  // reaches nobody.
  vorlandt.SetCallback(nullptr);
  vorlandt.LogMessage(50, "File %s does not exist", "a.txt");
  EXPECT_TRUE(received.empty());
}

TEST(MessageChannelTest, PercentSignsPrintUnchangedOnBothRoutes) {
  VerboseModeGuard verbose(false);
  Vorlandt vorlandt;
  vorlandt.SetCallback(ShowMessage);
  const Captured captured = CaptureOutput([&] {
    vorlandt.LogMessage(50, "File %s does not exist", "50%.txt");
    vorlandt.LogMessage(200, "Opened token file %s", "%s%d%n.xml");
    // A doubled percent sign in the format is one literal percent sign, also without arguments.
    vorlandt.LogMessage(200, "(%%VORLANDT_CONFIG_DIR%%) The config path is : %s.", "/a%%b/");
    vorlandt.LogMessage(200, "100%% done");
  });
  EXPECT_EQ(captured.out,
            "Vorlandt: Opened token file %s%d%n.xml\n"
            "Vorlandt: (%VORLANDT_CONFIG_DIR%) The config path is : /a%%b/.\n"
            "Vorlandt: 100% done\n");
  EXPECT_EQ(captured.err, "Error: Vorlandt: File 50%.txt does not exist\n");
}

TEST(MessageChannelTest, NonAsciiCharactersArriveUnchanged) {
  received.clear();
  Vorlandt vorlandt;
  vorlandt.SetCallback(RecordMessage);
  // The UTF-8 bytes pass into wxString and back out to the callback unchanged.
  vorlandt.LogMessage(50, "File %s does not exist", wxString::FromUTF8("\xC3\xA9t\xC3\xA9.txt"));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, "Vorlandt: File \xC3\xA9t\xC3\xA9.txt does not exist");

  vorlandt.SetCallback(ShowMessage);
  const Captured captured = CaptureOutput([&] {
    vorlandt.LogMessage(50, "File %s does not exist", wxString::FromUTF8("\xC3\xA9.txt"));
    vorlandt.LogMessage(200, "Opened token file %s", wxString::FromUTF8("\xE2\x82\xAC.xml"));
  });
  EXPECT_EQ(captured.out, "Vorlandt: Opened token file \xE2\x82\xAC.xml\n");
  EXPECT_EQ(captured.err, "Error: Vorlandt: File \xC3\xA9.txt does not exist\n");
}

// A lone surrogate has no multibyte form in any code page; the rest of the message must
// still be shown.
TEST(MessageChannelTest, UnrepresentableCharacterDoesNotBlankTheMessage) {
  received.clear();
  Vorlandt vorlandt;
  vorlandt.SetCallback(RecordMessage);
  wxString name = wxString::FromUTF8("\xC3\xA9");
  name += wxUniChar(0xD800);
  name += ".txt";
  vorlandt.LogMessage(50, "File %s does not exist", name);
  ASSERT_EQ(received.size(), 1u);
  // The surrogate comes out as '?', and the characters before and after it are kept.
  EXPECT_EQ(received[0].text, "Vorlandt: File \xC3\xA9?.txt does not exist");
}

TEST(MessageChannelTest, PrintLineWritesTheTextAndALineEndWithoutPrefix) {
  const Captured captured = CaptureOutput([] {
    PrintLine("(0.016s)parsed (replaced) file 50%s.txt.");
    PrintLine("\xC3\xA9");
    PrintLine("");
    PrintLine(nullptr);
  });
  // The text is not a format, so "%s" prints literally, and an empty or null text still prints a
  // line end.
  EXPECT_EQ(captured.out, "(0.016s)parsed (replaced) file 50%s.txt.\n\xC3\xA9\n\n\n");
  EXPECT_EQ(captured.err, "");
}

TEST(MessageChannelTest, ShowMessageWithNullTextShowsAnEmptyText) {
  VerboseModeGuard verbose(false);
  const Captured captured = CaptureOutput([] {
    ShowMessage(200, nullptr);
    ShowMessage(50, nullptr);
    ShowMessage(300, nullptr);
  });
  // With verboseMode off, level 300 prints nothing, 200 prints just the line end, and 50 prints
  // only the "Error: " prefix.
  EXPECT_EQ(captured.out, "\n");
  EXPECT_EQ(captured.err, "Error: \n");
}

}  // namespace
