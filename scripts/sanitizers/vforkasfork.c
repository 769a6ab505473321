// Preloaded into the programs of a ThreadSanitizer build. Qt starts child
// processes with clone(CLONE_VM | CLONE_VFORK); this compiler's sanitizer then
// runs its after-fork step for the child in the parent's own memory, which
// forgets the parent's synchronisation (false races follow) and makes the
// parent die at its next thread start. Without CLONE_VM the child is an
// ordinary fork, which Qt's child code also supports.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    static CloneFunction next;
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (!next)
        next = (CloneFunction)dlsym(RTLD_NEXT, "clone");
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
