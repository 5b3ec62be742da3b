/*
 * Replaces the global operator new and delete with versions over malloc and free that can refuse
 * on demand. The throwing and nothrow forms share one decision, so a single count runs over them
 * in the order the program allocates. The state is plain process-wide variables without locking.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

enum class Mode { Off, Nth, Every };

Mode gMode = Mode::Off;
long gTarget = 0;
long gCount = 0;

bool shouldFail() {
    // Refused attempts count too. After failNthAllocation(3), counts 1 and 2 pass, 3 fails, and 4
    // onwards pass again.
    ++gCount;
    switch (gMode) {
    case Mode::Off: return false;
    case Mode::Every: return true;
    case Mode::Nth: return gCount == gTarget;
    }
    return false;
}

void* allocate(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(size ? size : 1);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void failNthAllocation(long n) {
    gMode = Mode::Nth;
    gTarget = n;
    gCount = 0;
}

void failEveryAllocation() {
    gMode = Mode::Every;
    gCount = 0;
}

// The count stays, so it can still be read after disarming.
void disarmAllocationFailure() { gMode = Mode::Off; }

long allocationsCounted() { return gCount; }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
