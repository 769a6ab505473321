/*
 * Keeps a list of host names behind a read-write lock and tests whether a URL's host falls under
 * one of them.
 */
#include "appbuiltinhosts.h"

#include <QReadWriteLock>

namespace {

QReadWriteLock& builtInHostsLock()
{
    static QReadWriteLock lock;
    return lock;
}

QStringList& builtInHostsList()
{
    static QStringList hosts = [] {
        QStringList h;
        for (const char* name : {VLT_BUILT_IN_HOST_1, VLT_BUILT_IN_HOST_2}) {
            if (*name)
                h.append(QString::fromLatin1(name).toLower());
        }
        return h;
    }();
    return hosts;
}

} // namespace

QStringList AppBuiltInHosts::hosts()
{
    QReadLocker locker(&builtInHostsLock());
    return builtInHostsList();
}

void AppBuiltInHosts::setHosts(const QStringList& hosts)
{
    QWriteLocker locker(&builtInHostsLock());
    // Names are stored as given but compared with a lower-cased host, so they must arrive in lower
    // case.
    builtInHostsList() = hosts;
}

bool isHostInBuiltInList(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return false;
    for (const QString& name : AppBuiltInHosts::hosts()) {
        if (name.isEmpty())
            continue;
        // With "example.com" listed, "a.example.com" matches and "myexample.com" does not.
        // Equality is tested first, so the index before the suffix cannot be negative.
        if (host == name || (host.endsWith(name) && host.at(host.size() - name.size() - 1) == QLatin1Char('.')))
            return true;
    }
    return false;
}
