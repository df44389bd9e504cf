#pragma once

// The test program's allocations all go through its own operator new, so that one of them
// can be made to fail with std::bad_alloc.

/// Makes allocation number `allocation` from now on (counted from 0) fail; -1: none.
void FailAllocation(long allocation);

/// True once the allocation chosen by FailAllocation has failed.
bool AllocationFailed();
