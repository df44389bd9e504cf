#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "command_line.h"
#include "console_encoding.h"
#include "platform_files.h"

int main(int argc, char** argv) {
  // Before wxWidgets starts, so that its converters and the arguments see the character type.
  UseNativeConsoleEncoding();
  IgnoreFileSizeSignal();
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) {
    std::printf("Failed to initialize the wxWidgets library, aborting.");
    return 1;
  }
  return RunCommandLine(argc, argv);
}
