// Preloaded into the programs of an AddressSanitizer build.
//
// Mesa unloads its driver (swrast_dri.so) when a program closes its display,
// before the leak check at exit. The blocks the driver keeps in its globals
// for the life of the process are then unreachable, and their frames name no
// module, so no suppression can tell them from ours. A driver kept mapped
// keeps its globals: the check still sees those blocks held, and any other
// report inside the driver names it. Every other library unloads as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int isDriver(void* handle)
{
    struct link_map* map = NULL;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return 0;
    static const char suffix[] = "_dri.so";
    size_t length = strlen(map->l_name);
    return length >= sizeof suffix - 1 && strcmp(map->l_name + length - (sizeof suffix - 1), suffix) == 0;
}

int dlclose(void* handle)
{
    static int (*next)(void*);
    if (!next)
        next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    if (isDriver(handle))
        return 0;
    return next(handle);
}
