#include "testhomes.h"

#include <QDir>
#include <QMutex>
#include <QStringList>
#include <cstdlib>

namespace {

QMutex s_mutex;
QStringList s_homes;

void removeHomes()
{
    QMutexLocker lock(&s_mutex);
    for (const QString& home : std::as_const(s_homes))
        QDir(home).removeRecursively();
}

} // namespace

void removeHomeAtExit(const QString& home)
{
    QMutexLocker lock(&s_mutex);
    // Runs once main has returned and the application object has gone.
    if (s_homes.isEmpty())
        std::atexit(removeHomes);
    if (!s_homes.contains(home))
        s_homes.append(home);
}
