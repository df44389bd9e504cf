/*
 * Blocks the stop signals on construction and restores the earlier signal mask on destruction,
 * keeping errno unchanged.
 */
#include "stop_signals.h"

#include <cerrno>

StopSignalsHeld::StopSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signalNumber : kStopSignals) sigaddset(&held, signalNumber);
  sigprocmask(SIG_BLOCK, &held, &previous);
}

StopSignalsHeld::~StopSignalsHeld() {
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
}
