// Preloaded into the programs of a ThreadSanitizer build; Qt here is not built
// with the sanitizer, and this shim tells the sanitizer what Qt does unseen.
//
// 1. Qt starts child processes with clone(CLONE_VM | CLONE_VFORK); this
//    compiler's sanitizer then runs its after-fork step for the child in the
//    parent's own memory, which forgets the parent's synchronisation (false
//    races follow) and makes the parent die at its next thread start. Without
//    CLONE_VM the child is an ordinary fork, which Qt's child code supports.
// 2. Qt's locks other than QMutex (QRecursiveMutex, QReadWriteLock,
//    QWaitCondition, QSemaphore) lock and unlock inside Qt, so the sanitizer
//    sees no order between the threads that use them. Our code calls them
//    through these entry points, which tell it: acquire after a lock, release
//    before an unlock, on the lock's address. QMutex's inline lock and unlock
//    tell the sanitizer themselves; only QWaitCondition's unlock and relock of
//    it inside Qt are told here.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <string.h>
#include <sys/types.h>

typedef void (*AnnotateFunction)(void*);

static void annotate(const char* name, AnnotateFunction* slot, void* address)
{
    // Absent in a program without the sanitizer (Xvfb, sh): nothing to tell.
    if (!*slot)
        *slot = (AnnotateFunction)dlsym(RTLD_DEFAULT, name);
    if (*slot)
        (*slot)(address);
}

static void acquired(void* address)
{
    static AnnotateFunction f;
    annotate("__tsan_acquire", &f, address);
}

static void releasing(void* address)
{
    static AnnotateFunction f;
    annotate("__tsan_release", &f, address);
}

#define NEXT(type, name)                                                                                               \
    static type next;                                                                                                  \
    if (!next)                                                                                                         \
        next = (type)dlsym(RTLD_NEXT, name);

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    NEXT(CloneFunction, "clone")
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}

// QDeadlineTimer by value: two 64-bit words in registers.
typedef struct
{
    long long t1;
    unsigned t2;
    int type;
} DeadlineTimer;

typedef void (*Method)(void*);
typedef bool (*TryMethod)(void*);
typedef bool (*TimedMethod)(void*, int);
typedef void (*CountMethod)(void*, int);
typedef bool (*TimedCountMethod)(void*, int, int);
typedef bool (*WaitDeadline)(void*, void*, DeadlineTimer);
typedef bool (*WaitMs)(void*, void*, unsigned long);

#define LOCK(symbol)                                                                                                   \
    void lock_##symbol(void* self) __asm__(#symbol);                                                                   \
    void lock_##symbol(void* self)                                                                                     \
    {                                                                                                                  \
        NEXT(Method, #symbol)                                                                                          \
        next(self);                                                                                                    \
        acquired(self);                                                                                                \
    }
#define TRYLOCK(symbol)                                                                                                \
    bool trylock_##symbol(void* self) __asm__(#symbol);                                                                \
    bool trylock_##symbol(void* self)                                                                                  \
    {                                                                                                                  \
        NEXT(TryMethod, #symbol)                                                                                       \
        const bool locked = next(self);                                                                                \
        if (locked)                                                                                                    \
            acquired(self);                                                                                            \
        return locked;                                                                                                 \
    }
#define TIMEDLOCK(symbol)                                                                                              \
    bool timedlock_##symbol(void* self, int timeout) __asm__(#symbol);                                                 \
    bool timedlock_##symbol(void* self, int timeout)                                                                   \
    {                                                                                                                  \
        NEXT(TimedMethod, #symbol)                                                                                     \
        const bool locked = next(self, timeout);                                                                       \
        if (locked)                                                                                                    \
            acquired(self);                                                                                            \
        return locked;                                                                                                 \
    }
#define UNLOCK(symbol)                                                                                                 \
    void unlock_##symbol(void* self) __asm__(#symbol);                                                                 \
    void unlock_##symbol(void* self)                                                                                   \
    {                                                                                                                  \
        NEXT(Method, #symbol)                                                                                          \
        releasing(self);                                                                                               \
        next(self);                                                                                                    \
    }

// QRecursiveMutex: lock() is tryLock(-1).
TIMEDLOCK(_ZN15QRecursiveMutex7tryLockEi)
UNLOCK(_ZN15QRecursiveMutex6unlockEv)
// QReadWriteLock: readers and writers alike acquire and release.
LOCK(_ZN14QReadWriteLock11lockForReadEv)
LOCK(_ZN14QReadWriteLock12lockForWriteEv)
TRYLOCK(_ZN14QReadWriteLock14tryLockForReadEv)
TRYLOCK(_ZN14QReadWriteLock15tryLockForWriteEv)
TIMEDLOCK(_ZN14QReadWriteLock14tryLockForReadEi)
TIMEDLOCK(_ZN14QReadWriteLock15tryLockForWriteEi)
UNLOCK(_ZN14QReadWriteLock6unlockEv)

typedef void (*MutexAnnotation)(void*, unsigned);
typedef void (*MutexLockAnnotation)(void*, unsigned, int);

// QMutex is a mutex to the sanitizer (Qt's inline annotations): the wait's
// unlock and relock inside Qt are told as such.
static void mutexUnlocked(void* mutex)
{
    static MutexAnnotation pre, post;
    if (!pre) {
        pre = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_pre_unlock");
        post = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_post_unlock");
    }
    if (pre && post) {
        pre(mutex, 0);
        post(mutex, 0);
    }
}

static void mutexLocked(void* mutex)
{
    static MutexAnnotation pre;
    static MutexLockAnnotation post;
    if (!pre) {
        pre = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_pre_lock");
        post = (MutexLockAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_post_lock");
    }
    if (pre && post) {
        pre(mutex, 0);
        post(mutex, 0, 0);
    }
}

// Qt's other libraries (QtDBus) lock their mutexes in their own code, unseen:
// a wait of theirs is not told as an unlock and relock.
static bool calledFromQt(void* returnAddress)
{
    Dl_info info;
    return dladdr(returnAddress, &info) && info.dli_fname && strstr(info.dli_fname, "libQt6");
}

// QWaitCondition::wait unlocks the lock inside Qt and locks it again.
#define WAIT(symbol, type, timeoutType, unlocked, locked)                                                              \
    bool wait_##symbol(void* self, void* lock, timeoutType timeout) __asm__(#symbol);                                  \
    bool wait_##symbol(void* self, void* lock, timeoutType timeout)                                                    \
    {                                                                                                                  \
        NEXT(type, #symbol)                                                                                            \
        if (calledFromQt(__builtin_return_address(0)))                                                                 \
            return next(self, lock, timeout);                                                                          \
        unlocked(lock);                                                                                                \
        const bool woken = next(self, lock, timeout);                                                                  \
        acquired(self);                                                                                                \
        locked(lock);                                                                                                  \
        return woken;                                                                                                  \
    }
WAIT(_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer, WaitDeadline, DeadlineTimer, mutexUnlocked, mutexLocked)
WAIT(_ZN14QWaitCondition4waitEP6QMutexm, WaitMs, unsigned long, mutexUnlocked, mutexLocked)
WAIT(_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer, WaitDeadline, DeadlineTimer, releasing, acquired)
WAIT(_ZN14QWaitCondition4waitEP14QReadWriteLockm, WaitMs, unsigned long, releasing, acquired)

// A waker releases the wait condition before it wakes.
#define WAKE(symbol)                                                                                                   \
    void wake_##symbol(void* self) __asm__(#symbol);                                                                   \
    void wake_##symbol(void* self)                                                                                     \
    {                                                                                                                  \
        NEXT(Method, #symbol)                                                                                          \
        releasing(self);                                                                                               \
        next(self);                                                                                                    \
    }
WAKE(_ZN14QWaitCondition7wakeOneEv)
WAKE(_ZN14QWaitCondition7wakeAllEv)

// QSemaphore: a release orders what came before it for the next acquirer.
void semaphoreAcquire(void* self, int n) __asm__("_ZN10QSemaphore7acquireEi");
void semaphoreAcquire(void* self, int n)
{
    NEXT(CountMethod, "_ZN10QSemaphore7acquireEi")
    next(self, n);
    acquired(self);
}
bool semaphoreTryAcquire(void* self, int n) __asm__("_ZN10QSemaphore10tryAcquireEi");
bool semaphoreTryAcquire(void* self, int n)
{
    NEXT(TimedMethod, "_ZN10QSemaphore10tryAcquireEi")
    const bool ok = next(self, n);
    if (ok)
        acquired(self);
    return ok;
}
bool semaphoreTryAcquireTimed(void* self, int n, int timeout) __asm__("_ZN10QSemaphore10tryAcquireEii");
bool semaphoreTryAcquireTimed(void* self, int n, int timeout)
{
    NEXT(TimedCountMethod, "_ZN10QSemaphore10tryAcquireEii")
    const bool ok = next(self, n, timeout);
    if (ok)
        acquired(self);
    return ok;
}
void semaphoreRelease(void* self, int n) __asm__("_ZN10QSemaphore7releaseEi");
void semaphoreRelease(void* self, int n)
{
    NEXT(CountMethod, "_ZN10QSemaphore7releaseEi")
    releasing(self);
    next(self, n);
}
