#pragma once

#include <map>
#include <string>
#include <vector>

/// What a finished program left: its exit code (-1 when it did not exit normally, which
/// includes being killed after the time limit), standard output and standard error.
struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// How long a test waits for a program before it counts as hung and is killed: a guard
/// against a hang, not a measure of speed, so that a busy machine never trips it.
constexpr int kHangGuardSeconds = 240;

/// How to run a program: the arguments after the program name, the working directory
/// (empty: the current one), variables to set or, with a null value, to remove, the bytes
/// given on standard input, and a time limit after which the program is killed.
struct ProgramRun {
  std::vector<std::string> args;
  std::string workingDirectory;
  std::map<std::string, const char*> environment;
  std::string input;
  int timeoutSeconds = kHangGuardSeconds;
};

/// Runs the program to its end and collects what it wrote.
ProgramResult RunProgram(const std::string& program, const ProgramRun& run);

/// The program under test: VORLANDT_BIN or KESTRUNE_BIN, from the environment variable of
/// that name when it is set, else the program this build tests.
std::string ProgramUnderTest(const char* variable);

/// The text with the log's "HH:MM:SS: " time stamp taken off the start of every line.
std::string StripTimeStamps(const std::string& text);
