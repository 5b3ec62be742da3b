#pragma once
// Makes the program's heap fail on demand. The test executables replace the
// global allocation functions with counting ones; while nothing is armed they
// pass straight through to malloc.

// The n-th allocation from now (1 = the next) fails; the others succeed.
void failNthAllocation(long n);
// Every allocation fails until disarmed.
void failEveryAllocation();
// Back to normal.
void disarmAllocationFailure();
// Allocations attempted since the last arming call (or the start).
long allocationsCounted();

// Arms for the life of the object; disarms on the way out, also when a test
// assertion or an exception leaves the scope.
class AllocationFailureScope {
public:
    explicit AllocationFailureScope(long nth) { nth > 0 ? failNthAllocation(nth) : failEveryAllocation(); }
    ~AllocationFailureScope() { disarmAllocationFailure(); }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};
