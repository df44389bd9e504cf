#pragma once

#include <signal.h>

/// The signals that end a run and that a write holds back while a file is not whole.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// Holds SIGINT, SIGTERM and SIGHUP back while it lives; one that arrives meanwhile is taken
/// when it ends, so that the run ends as it would have, only later.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous;
};
