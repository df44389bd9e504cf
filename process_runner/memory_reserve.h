#pragma once

/// Sets aside address space for the run's last words: once an allocation has failed, the
/// library's formatting and logging, which cannot report a failed allocation of their own,
/// would otherwise crash on the next one. Holds one reserve at most.
void HoldMemoryReserve();

/// Gives the reserve back, for the lines that report a failed allocation; nothing when none is
/// held. Every place that catches std::bad_alloc calls it first.
void ReleaseMemoryReserve();
