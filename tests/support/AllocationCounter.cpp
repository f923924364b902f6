#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local int countingDepth = 0;
thread_local long allocations = 0;
thread_local long locks = 0;

// The C allocator's calls are counted too (the framework's containers grow through them), except
// under a sanitizer, whose own allocator must see them all. The sanitizer builds compile this file
// without the sanitizer's flags, so they say so themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(VELMORA_SANITIZER_ALLOCATOR)
#define VELMORA_COUNTS_C_ALLOCATIONS 1
#define VELMORA_SCRIBBLES 1
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
void* uncountedMalloc (std::size_t size) { return __libc_malloc (size); }
#else
void* uncountedMalloc (std::size_t size) { return std::malloc (size); }
#endif

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    if (void* p = uncountedMalloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingDepth > 0)
        ++allocations;
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
// Blocks released while a scribbler is alive: filled, and held back until the last one ends, so
// that nothing new moves in where a deleted object was. Their list lives in the C allocator's
// memory and is guarded by a spin flag (operator delete runs on every thread).
std::atomic<int> scribblers{0};
std::atomic_flag heldBusy = ATOMIC_FLAG_INIT;
void** held = nullptr;
std::size_t heldCount = 0, heldCapacity = 0;

struct HeldLock
{
    HeldLock()
    {
        while (heldBusy.test_and_set (std::memory_order_acquire))
        {
        }
    }
    ~HeldLock() { heldBusy.clear (std::memory_order_release); }
};

#if VELMORA_SCRIBBLES
bool holdBack (void* p)
{
    const HeldLock lock;
    if (heldCount == heldCapacity)
    {
        const auto capacity = heldCapacity == 0 ? std::size_t (4096) : heldCapacity * 2;
        auto* grown = static_cast<void**> (std::realloc (held, capacity * sizeof (void*)));
        if (grown == nullptr)
            return false;
        held = grown;
        heldCapacity = capacity;
    }
    held[heldCount++] = p;
    return true;
}
#endif

constexpr unsigned char kScribble = 0x55;

void release (void* p)
{
#if VELMORA_SCRIBBLES
    if (p != nullptr && scribblers.load (std::memory_order_relaxed) > 0)
    {
        std::memset (p, kScribble, malloc_usable_size (p));
        if (holdBack (p))
            return;
    }
#endif
    std::free (p);
}

bool stillScribbled (const void* p)
{
    const auto* bytes = static_cast<const unsigned char*> (p);
    const auto size = malloc_usable_size (const_cast<void*> (p));
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != kScribble)
            return false;
    return true;
}
} // namespace

namespace velmora::test
{
FreedMemoryScribbler::FreedMemoryScribbler() { ++scribblers; }

FreedMemoryScribbler::~FreedMemoryScribbler()
{
    if (--scribblers > 0)
        return;
    std::size_t written = 0, blocks = 0;
    const void* first = nullptr;
    {
        const HeldLock lock;
        blocks = heldCount;
        for (std::size_t i = 0; i < heldCount; ++i)
        {
            if (! stillScribbled (held[i]) && written++ == 0)
                first = held[i];
            std::free (held[i]);
        }
        heldCount = 0;
    }
    // Reported once the blocks are released and the lock is free: the report allocates.
    if (written > 0)
        ADD_FAILURE() << written << " of the " << blocks << " blocks deleted while a scribbler was alive were "
                      << "written to after their deletion (the first at " << first << ")";
}

bool FreedMemoryScribbler::scribbles()
{
#if VELMORA_SCRIBBLES
    return true;
#else
    return false;
#endif
}

AllocationCounter::AllocationCounter()
{
    if (countingDepth++ == 0)
        allocations = locks = 0;
}

AllocationCounter::~AllocationCounter() { --countingDepth; }

long AllocationCounter::count() const { return allocations; }

long AllocationCounter::mutexLocks() const { return locks; }
} // namespace velmora::test

#if ! VELMORA_SCRIBBLES
// AddressSanitizer reports a use of freed memory only from instrumented code, and the framework is
// not instrumented: there a read of a deleted object finds its old contents intact in the
// quarantine and goes on unseen. Filled by the sanitizer as the scribbler fills it, such a read
// fails there and then, as it does in the other builds. (Options given in ASAN_OPTIONS come after
// these.)
extern "C" __attribute__ ((visibility ("default"), used)) const char* __asan_default_options()
{
    return "free_fill_byte=85:max_free_fill_size=65536";
}
#endif

// Calls into the C library (or a sanitizer's own wrapper) go on to the next definition in the
// lookup order, found once; no static guard, which could itself take a lock. Left out under the
// thread sanitizer, whose own wrapper must see every lock from the start.
#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static std::atomic<Lock> next { nullptr };
    Lock lock = next.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        next.store (lock, std::memory_order_release);
    }
    if (countingDepth > 0)
        ++locks;
    return lock (mutex);
}
#endif

#if VELMORA_COUNTS_C_ALLOCATIONS
extern "C" void* malloc (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    return __libc_realloc (p, size);
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
