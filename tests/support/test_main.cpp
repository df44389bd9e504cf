#include <gtest/gtest.h>

#include <wx/init.h>

#include "console_encoding.h"

// Runs every test once gtest's flags, the console encoding and wxWidgets are set up.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  UseNativeConsoleEncoding();
  wxInitializer initializer;
  if (!initializer.IsOk()) return 1;
  return RUN_ALL_TESTS();
}
