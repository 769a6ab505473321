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
//    before an unlock, on the lock's address (QReadWriteLock as a lock with
//    readers, so that a reader does not order the next one). QMutex's inline
//    lock and unlock tell the sanitizer themselves; only QWaitCondition's
//    unlock and relock of it inside Qt are told here.
// 3. A call, event or signal our code posts to an object of another thread
//    goes through Qt's post list under Qt's own lock, unseen. A posted
//    functor (QMetaObject::invokeMethod) and the slot of a connection travel
//    inside a slot object of ours, whose call acquires what the poster
//    released; postEvent, deleteLater and calls by name release on the
//    receiver, and QObject::event, which every event of our objects passes,
//    acquires on it first. Accesses inside such a post are ignored, so the
//    event Qt makes there is no race when the other thread frees it. A queued
//    signal's event is made inside QMetaObject::activate, which also runs the
//    direct slots, so there the emit releases once it is done and the
//    receiving thread waits for it (up to 2 ms: an emit still in a long
//    direct slot is not waited for) before it acquires; a blocking emit
//    acquires, once done, what its slots released. Each acquire may also
//    take a later post's release: a blind spot, never a false report.
// 4. Qt's threads are detached, and QThread::wait learns of a thread's end
//    inside Qt: a thread of Qt's releases on its QThread as its event
//    dispatcher goes (the last step before Qt marks it finished), and a wait
//    or isFinished that saw the end acquires it.
// 5. The C library's time zone state (tzset, mktime, localtime_r), which
//    Qt's date and time code reads from any thread, is guarded by a lock of
//    the C library's own: each call acquires what the last one released.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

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

typedef void (*MutexAnnotation)(void*, unsigned);
typedef void (*MutexLockAnnotation)(void*, unsigned, int);

// A lock taken or given back inside Qt, told to the sanitizer after the fact.
static void toldLocked(void* lock, unsigned flags)
{
    static MutexAnnotation pre;
    static MutexLockAnnotation post;
    if (!pre) {
        pre = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_pre_lock");
        post = (MutexLockAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_post_lock");
    }
    if (pre && post) {
        pre(lock, flags);
        post(lock, flags, 0);
    }
}

static void toldUnlocked(void* lock, unsigned flags)
{
    static MutexAnnotation pre, post;
    if (!pre) {
        pre = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_pre_unlock");
        post = (MutexAnnotation)dlsym(RTLD_DEFAULT, "__tsan_mutex_post_unlock");
    }
    if (pre && post) {
        pre(lock, flags);
        post(lock, flags);
    }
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

#define LOCK(symbol, told)                                                                                             \
    void lock_##symbol(void* self) __asm__(#symbol);                                                                   \
    void lock_##symbol(void* self)                                                                                     \
    {                                                                                                                  \
        NEXT(Method, #symbol)                                                                                          \
        next(self);                                                                                                    \
        told(self);                                                                                                    \
    }
#define TRYLOCK(symbol, told)                                                                                          \
    bool trylock_##symbol(void* self) __asm__(#symbol);                                                                \
    bool trylock_##symbol(void* self)                                                                                  \
    {                                                                                                                  \
        NEXT(TryMethod, #symbol)                                                                                       \
        const bool locked = next(self);                                                                                \
        if (locked)                                                                                                    \
            told(self);                                                                                                \
        return locked;                                                                                                 \
    }
#define TIMEDLOCK(symbol, told)                                                                                        \
    bool timedlock_##symbol(void* self, int timeout) __asm__(#symbol);                                                 \
    bool timedlock_##symbol(void* self, int timeout)                                                                   \
    {                                                                                                                  \
        NEXT(TimedMethod, #symbol)                                                                                     \
        const bool locked = next(self, timeout);                                                                       \
        if (locked)                                                                                                    \
            told(self);                                                                                                \
        return locked;                                                                                                 \
    }
#define UNLOCK(symbol, told)                                                                                           \
    void unlock_##symbol(void* self) __asm__(#symbol);                                                                 \
    void unlock_##symbol(void* self)                                                                                   \
    {                                                                                                                  \
        NEXT(Method, #symbol)                                                                                          \
        told(self);                                                                                                    \
        next(self);                                                                                                    \
    }
TIMEDLOCK(_ZN15QRecursiveMutex7tryLockEi, acquired)
UNLOCK(_ZN15QRecursiveMutex6unlockEv, releasing)
// QReadWriteLock: a reader-writer lock to the sanitizer. Told as a plain
// acquire and release, every reader would be ordered after the one before
// it, and a write made while holding only the read lock would never race the
// other readers. The mode of each lock a thread holds is kept to tell its
// unlock; a lock held too deep to be kept is told as a plain acquire and
// release.
#define TSAN_MUTEX_READ_LOCK (1u << 3)
#define TSAN_MUTEX_TRY_LOCK (1u << 4)
typedef struct
{
    void* lock;
    bool read;
} HeldLock;
#define HELD_MAX 32
static __thread HeldLock t_held[HELD_MAX];
static __thread int t_heldCount;

static void rwLocked(void* lock, bool read)
{
    if (t_heldCount >= HELD_MAX) {
        acquired(lock);
        return;
    }
    t_held[t_heldCount].lock = lock;
    t_held[t_heldCount].read = read;
    ++t_heldCount;
    // Told as a lock that was tried: it takes part in no lock-order cycle,
    // as none was looked for before.
    toldLocked(lock, (read ? TSAN_MUTEX_READ_LOCK : 0) | TSAN_MUTEX_TRY_LOCK);
}

static void rwUnlocking(void* lock)
{
    int i = t_heldCount - 1;
    while (i >= 0 && t_held[i].lock != lock)
        --i;
    if (i < 0) {
        releasing(lock);
        return;
    }
    const unsigned flags = t_held[i].read ? TSAN_MUTEX_READ_LOCK : 0;
    for (; i + 1 < t_heldCount; ++i)
        t_held[i] = t_held[i + 1];
    --t_heldCount;
    toldUnlocked(lock, flags);
}

// A wait unlocks the lock inside Qt and locks it again in the same mode.
static __thread bool t_waitRead;

static void rwWaitUnlocked(void* lock)
{
    t_waitRead = false;
    for (int i = t_heldCount - 1; i >= 0; --i) {
        if (t_held[i].lock == lock) {
            t_waitRead = t_held[i].read;
            break;
        }
    }
    rwUnlocking(lock);
}

static void rwWaitLocked(void* lock)
{
    rwLocked(lock, t_waitRead);
}

static void rwReadLocked(void* lock)
{
    rwLocked(lock, true);
}

static void rwWriteLocked(void* lock)
{
    rwLocked(lock, false);
}

LOCK(_ZN14QReadWriteLock11lockForReadEv, rwReadLocked)
LOCK(_ZN14QReadWriteLock12lockForWriteEv, rwWriteLocked)
TRYLOCK(_ZN14QReadWriteLock14tryLockForReadEv, rwReadLocked)
TRYLOCK(_ZN14QReadWriteLock15tryLockForWriteEv, rwWriteLocked)
TIMEDLOCK(_ZN14QReadWriteLock14tryLockForReadEi, rwReadLocked)
TIMEDLOCK(_ZN14QReadWriteLock15tryLockForWriteEi, rwWriteLocked)
UNLOCK(_ZN14QReadWriteLock6unlockEv, rwUnlocking)


// QMutex is a mutex to the sanitizer (Qt's inline annotations): the wait's
// unlock and relock inside Qt are told as such.
static void mutexUnlocked(void* mutex)
{
    toldUnlocked(mutex, 0);
}

static void mutexLocked(void* mutex)
{
    toldLocked(mutex, 0);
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
WAIT(_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer, WaitDeadline, DeadlineTimer, rwWaitUnlocked,
     rwWaitLocked)
WAIT(_ZN14QWaitCondition4waitEP14QReadWriteLockm, WaitMs, unsigned long, rwWaitUnlocked, rwWaitLocked)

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

// 3. Posted events.
static void ignoreBegin(void)
{
    static void (*f)(void);
    if (!f)
        f = (void (*)(void))dlsym(RTLD_DEFAULT, "__tsan_ignore_thread_begin");
    if (f)
        f();
}

static void ignoreEnd(void)
{
    static void (*f)(void);
    if (!f)
        f = (void (*)(void))dlsym(RTLD_DEFAULT, "__tsan_ignore_thread_end");
    if (f)
        f();
}

typedef void* (*ThreadOf)(const void*);
typedef void* (*CurrentThread)(void);

// Qt::AutoConnection 0, QueuedConnection 2, BlockingQueuedConnection 3; the
// flags above them (UniqueConnection ...) do not change where the call runs.
static bool postedElsewhere(void* receiver, int type)
{
    static ThreadOf threadOf;
    static CurrentThread currentThread;
    switch (type & 0xf) {
    case 2:
    case 3:
        return true;
    case 0:
        if (!threadOf) {
            threadOf = (ThreadOf)dlsym(RTLD_DEFAULT, "_ZNK7QObject6threadEv");
            currentThread = (CurrentThread)dlsym(RTLD_DEFAULT, "_ZN7QThread13currentThreadEv");
        }
        return threadOf && currentThread && threadOf(receiver) != currentThread();
    default:
        return false;
    }
}

// QtPrivate::QSlotObjectBase: a reference count, then the one function that
// destroys, calls or compares it.
typedef struct SlotObject SlotObject;
typedef void (*SlotImpl)(int which, SlotObject* self, void* receiver, void** args, bool* ret);
struct SlotObject
{
    int ref;
    SlotImpl impl;
};

// Queued signals: Qt makes and posts their events inside activate, which
// also runs the direct slots, so no moment inside is the post. Each sender's
// emits are counted while they run and released once done; the receiving
// thread waits for the sender's emits in other threads to end (a bounded
// wait, so an emit blocked on the receiver only delays it) and acquires.
// Senders share a cell by hash, never their own (maybe deleted) memory.
#define SENDER_CELLS 1024
static int g_emitting[SENDER_CELLS];
static char g_senderSync[SENDER_CELLS];
// A blocking queued slot's end, which its sender waits for inside the emit.
static char g_blockingDone[SENDER_CELLS];
static __thread int t_emitting[SENDER_CELLS];

static unsigned senderCell(const void* sender)
{
    return (unsigned)(((unsigned long)sender >> 4) % SENDER_CELLS);
}

typedef void (*Activate)(void*, const void*, int, void**);
typedef void (*ActivateByIndex)(void*, int, void**);
typedef void (*ActivateByOffset)(void*, int, int, void**);
#define ACTIVATE(callNext)                                                                                             \
    const unsigned cell = senderCell(sender);                                                                          \
    __atomic_add_fetch(&g_emitting[cell], 1, __ATOMIC_SEQ_CST);                                                        \
    ++t_emitting[cell];                                                                                                \
    releasing(&g_senderSync[cell]);                                                                                    \
    callNext;                                                                                                          \
    acquired(&g_blockingDone[cell]);                                                                                   \
    releasing(&g_senderSync[cell]);                                                                                    \
    --t_emitting[cell];                                                                                                \
    __atomic_sub_fetch(&g_emitting[cell], 1, __ATOMIC_SEQ_CST);

void activate(void* sender, const void* meta, int index, void** argv)
    __asm__("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
void activate(void* sender, const void* meta, int index, void** argv)
{
    NEXT(Activate, "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv")
    ACTIVATE(next(sender, meta, index, argv))
}

void activateByIndex(void* sender, int index, void** argv) __asm__("_ZN11QMetaObject8activateEP7QObjectiPPv");
void activateByIndex(void* sender, int index, void** argv)
{
    NEXT(ActivateByIndex, "_ZN11QMetaObject8activateEP7QObjectiPPv")
    ACTIVATE(next(sender, index, argv))
}

void activateByOffset(void* sender, int offset, int index, void** argv)
    __asm__("_ZN11QMetaObject8activateEP7QObjectiiPPv");
void activateByOffset(void* sender, int offset, int index, void** argv)
{
    NEXT(ActivateByOffset, "_ZN11QMetaObject8activateEP7QObjectiiPPv")
    ACTIVATE(next(sender, offset, index, argv))
}

// A posted functor, and the slot of every connection made with a function or
// functor, goes out inside a slot object of ours: its call and destruction
// acquire what the poster released on it, and a connection's call in another
// thread waits for its sender's emit there to end and acquires it.
typedef struct
{
    SlotObject base;
    SlotObject* inner;
    const void* sender;
    bool blocking;
} HandOver;

static void waitForEmits(const void* sender);

static void handOverImpl(int which, SlotObject* self, void* receiver, void** args, bool* ret)
{
    HandOver* h = (HandOver*)self;
    acquired(h);
    switch (which) {
    case 0:
        // We hold the slot's only reference.
        h->inner->impl(0, h->inner, NULL, NULL, NULL);
        free(h);
        return;
    case 1:
        if (h->sender)
            waitForEmits(h->sender);
        h->inner->impl(1, h->inner, receiver, args, ret);
        // A blocking caller reads the results once it gets the last reference;
        // a blocking emit goes on, and reuses its arguments, once its slots are done.
        releasing(h);
        if (h->blocking)
            releasing(&g_blockingDone[senderCell(h->sender)]);
        return;
    default:
        h->inner->impl(which, h->inner, receiver, args, ret);
        return;
    }
}

static HandOver* handOver(void* slot, const void* sender, bool blocking)
{
    HandOver* h = (HandOver*)malloc(sizeof(HandOver));
    if (!h)
        return NULL;
    h->base.ref = 1;
    h->base.impl = handOverImpl;
    h->inner = (SlotObject*)slot;
    h->sender = sender;
    h->blocking = blocking;
    return h;
}

typedef bool (*InvokeImpl)(void*, void*, int, void*);
bool invokeMethodImpl(void* context, void* slot, int type, void* ret)
    __asm__("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
bool invokeMethodImpl(void* context, void* slot, int type, void* ret)
{
    NEXT(InvokeImpl, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv")
    // A direct call runs our code here, whose accesses must stay seen.
    if (!context || !slot || !postedElsewhere(context, type))
        return next(context, slot, type, ret);
    HandOver* h = handOver(slot, NULL, false);
    if (!h)
        return next(context, slot, type, ret);
    releasing(h);
    ignoreBegin();
    const bool ok = next(context, h, type, ret);
    ignoreEnd();
    return ok;
}

// QGenericArgument and QGenericReturnArgument: two pointers, passed by value.
typedef struct
{
    const void* data;
    const char* name;
} GenericArgument;

typedef bool (*InvokeByName)(void*, const char*, int, GenericArgument, GenericArgument, GenericArgument,
                             GenericArgument, GenericArgument, GenericArgument, GenericArgument, GenericArgument,
                             GenericArgument, GenericArgument, GenericArgument);
#define INVOKE_BY_NAME                                                                                                 \
    "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_"   \
    "S7_S7_S7_S7_S7_S7_S7_S7_"
bool invokeMethodByName(void* object, const char* member, int type, GenericArgument ret, GenericArgument a0,
                        GenericArgument a1, GenericArgument a2, GenericArgument a3, GenericArgument a4,
                        GenericArgument a5, GenericArgument a6, GenericArgument a7, GenericArgument a8,
                        GenericArgument a9) __asm__(INVOKE_BY_NAME);
bool invokeMethodByName(void* object, const char* member, int type, GenericArgument ret, GenericArgument a0,
                        GenericArgument a1, GenericArgument a2, GenericArgument a3, GenericArgument a4,
                        GenericArgument a5, GenericArgument a6, GenericArgument a7, GenericArgument a8,
                        GenericArgument a9)
{
    NEXT(InvokeByName, INVOKE_BY_NAME)
    if (!object || !postedElsewhere(object, type))
        return next(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    releasing(object);
    ignoreBegin();
    const bool ok = next(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    ignoreEnd();
    // A blocking call has run: what the receiver did in it comes before what follows.
    if ((type & 0xf) == 3)
        acquired(&g_blockingDone[senderCell(object)]);
    return ok;
}

typedef void (*PostEvent)(void*, void*, int);
void postEvent(void* receiver, void* event, int priority) __asm__("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
void postEvent(void* receiver, void* event, int priority)
{
    NEXT(PostEvent, "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi")
    if (receiver)
        releasing(receiver);
    ignoreBegin();
    next(receiver, event, priority);
    ignoreEnd();
}

// Taken as a member pointer (&QObject::deleteLater, a QSharedPointer's deleter),
// whose lowest bit set would mean a virtual function: an even address.
void deleteLater(void* self) __asm__("_ZN7QObject11deleteLaterEv") __attribute__((aligned(16)));
void deleteLater(void* self)
{
    NEXT(Method, "_ZN7QObject11deleteLaterEv")
    releasing(self);
    ignoreBegin();
    next(self);
    ignoreEnd();
}

// QEvent is 16 bytes; QAbstractMetaCallEvent adds the signal's index, its
// sender (null for a posted call) and a semaphore (a blocking call).
enum { MetaCallEvent = 43 };
typedef struct
{
    void* vtable;
    unsigned short type;
    char flags[6];
    int signalId;
    const void* sender;
    const void* semaphore;
} MetaCallEventHead;

static void waitForEmits(const void* sender)
{
    const unsigned cell = senderCell(sender);
    // Called inside its own emit (a direct call): nothing to wait for.
    if (t_emitting[cell] == 0) {
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        while (__atomic_load_n(&g_emitting[cell], __ATOMIC_SEQ_CST) > 0) {
            sched_yield();
            clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > 2000000L)
                break;
        }
    }
    acquired(&g_senderSync[cell]);
}

// A queued signal to a slot named in text (SIGNAL/SLOT, a string slot).
// A blocking emit waits for us: only its release before the post orders it.
static void waitForSender(const MetaCallEventHead* e)
{
    if (e->type != MetaCallEvent || !e->sender)
        return;
    if (e->semaphore)
        acquired(&g_senderSync[senderCell(e->sender)]);
    else
        waitForEmits(e->sender);
}

typedef void* (*ConnectImpl)(void*, const void*, void**, const void*, void**, void*, int, const int*, const void*);
#define CONNECT_IMPL "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject"
// Returns a QMetaObject::Connection, through the hidden first argument.
void* connectImpl(void* connection, const void* sender, void** signal, const void* receiver, void** slotPtr,
                  void* slot, int type, const int* types, const void* senderMeta) __asm__(CONNECT_IMPL);
void* connectImpl(void* connection, const void* sender, void** signal, const void* receiver, void** slotPtr,
                  void* slot, int type, const int* types, const void* senderMeta)
{
    NEXT(ConnectImpl, CONNECT_IMPL)
    HandOver* h = slot && sender ? handOver(slot, sender, (type & 0xf) == 3) : NULL;
    return next(connection, sender, signal, receiver, slotPtr, h ? (void*)h : slot, type, types, senderMeta);
}

// A post wakes the receiving thread's loop through GLib's wake-up descriptor,
// which that thread closes when it ends, after Qt's own hand-over: the write
// is GLib's, not an access of ours (its release stays).
typedef void (*Wakeup)(void*);
void contextWakeup(void* context) __asm__("g_main_context_wakeup");
void contextWakeup(void* context)
{
    NEXT(Wakeup, "g_main_context_wakeup")
    ignoreBegin();
    next(context);
    ignoreEnd();
}

// Every event an object of ours gets passes here (its class's QObject::event,
// or its own event() calling it), before the call or deletion it carries.
typedef bool (*EventMethod)(void*, void*);
bool objectEvent(void* self, void* event) __asm__("_ZN7QObject5eventEP6QEvent");
bool objectEvent(void* self, void* event)
{
    NEXT(EventMethod, "_ZN7QObject5eventEP6QEvent")
    acquired(self);
    const MetaCallEventHead* e = (const MetaCallEventHead*)event;
    waitForSender(e);
    // A blocking call's caller goes on once the event is gone, after this.
    const bool blockingCall = e->type == MetaCallEvent && !e->sender && e->semaphore;
    const bool handled = next(self, event);
    if (blockingCall)
        releasing(&g_blockingDone[senderCell(self)]);
    return handled;
}

// 4. A thread's end.
static __thread void* t_qthread;

// Qt starts each QThread with its QThreadPrivate::start and the QThread as argument.
static bool inQtCore(void* address)
{
    Dl_info info;
    return dladdr(address, &info) && info.dli_fname && strstr(info.dli_fname, "libQt6Core");
}

typedef struct
{
    void* (*start)(void*);
    void* arg;
} ThreadStart;

static void* qtThreadStart(void* p)
{
    const ThreadStart s = *(ThreadStart*)p;
    free(p);
    t_qthread = s.arg;
    return s.start(s.arg);
}

typedef int (*PthreadCreate)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    NEXT(PthreadCreate, "pthread_create")
    ThreadStart* s = arg && inQtCore((void*)start) ? (ThreadStart*)malloc(sizeof(ThreadStart)) : NULL;
    if (!s)
        return next(thread, attr, start, arg);
    s->start = start;
    s->arg = arg;
    const int result = next(thread, attr, qtThreadStart, s);
    if (result != 0)
        free(s);
    return result;
}

// QThreadPrivate::finish deletes the thread's GLib dispatcher after every
// object and slot of the thread is done, then marks the thread finished.
typedef void (*ContextUnref)(void*);
void contextUnref(void* context) __asm__("g_main_context_unref");
void contextUnref(void* context)
{
    NEXT(ContextUnref, "g_main_context_unref")
    if (t_qthread)
        releasing(t_qthread);
    next(context);
}

typedef bool (*ThreadWait)(void*, DeadlineTimer);
bool threadWait(void* self, DeadlineTimer deadline) __asm__("_ZN7QThread4waitE14QDeadlineTimer");
bool threadWait(void* self, DeadlineTimer deadline)
{
    NEXT(ThreadWait, "_ZN7QThread4waitE14QDeadlineTimer")
    const bool ended = next(self, deadline);
    if (ended)
        acquired(self);
    return ended;
}

bool threadIsFinished(void* self) __asm__("_ZNK7QThread10isFinishedEv");
bool threadIsFinished(void* self)
{
    NEXT(TryMethod, "_ZNK7QThread10isFinishedEv")
    const bool finished = next(self);
    if (finished)
        acquired(self);
    return finished;
}

// 5. The C library's time zone lock.
static char g_timeZoneLock;

#define TIME_ZONE_CALL(type, symbol, call)                                                                             \
    NEXT(type, symbol)                                                                                                 \
    acquired(&g_timeZoneLock);                                                                                         \
    call;                                                                                                              \
    releasing(&g_timeZoneLock);

typedef void (*Tzset)(void);
void tzset(void)
{
    TIME_ZONE_CALL(Tzset, "tzset", next())
}

typedef time_t (*Mktime)(struct tm*);
time_t mktime(struct tm* t)
{
    time_t result;
    TIME_ZONE_CALL(Mktime, "mktime", result = next(t))
    return result;
}

typedef struct tm* (*TimeR)(const time_t*, struct tm*);
struct tm* localtime_r(const time_t* t, struct tm* out)
{
    struct tm* result;
    TIME_ZONE_CALL(TimeR, "localtime_r", result = next(t, out))
    return result;
}

struct tm* gmtime_r(const time_t* t, struct tm* out)
{
    struct tm* result;
    TIME_ZONE_CALL(TimeR, "gmtime_r", result = next(t, out))
    return result;
}

typedef struct tm* (*Time)(const time_t*);
struct tm* localtime(const time_t* t)
{
    struct tm* result;
    TIME_ZONE_CALL(Time, "localtime", result = next(t))
    return result;
}
