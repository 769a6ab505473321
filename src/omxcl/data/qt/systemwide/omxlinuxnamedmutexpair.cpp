/*
 * Holds a local and a global mutex, created independently: one failing does not stop the other.
 */
#include "omxlinuxnamedmutexpair.h"

#include "qt/misc/qtruntimefolder.h"

omxLinuxNamedMutexPair::omxLinuxNamedMutexPair(const QString& name, bool createNow)
    : m_local(name), m_global(globalObjectName(name))
{
    if (createNow)
        create();
}

void omxLinuxNamedMutexPair::create()
{
    m_local.create();
    m_global.create();
}
