#include "fs/qt/qtstoragefacts.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>
#include <sys/stat.h>

namespace {

QtStorageFacts read(const QString& path)
{
    const QStorageInfo info(path);
    if (!info.isValid())
        return {};
    return {true, info.rootPath(), info.fileSystemType()};
}

struct Kept
{
    dev_t device = 0;
    QtStorageFacts facts;
};

// Paths asked for by thousands of downloads are few folders; a bound keeps a
// program that names many folders from keeping them all.
constexpr qsizetype MaxKept = 1024;

} // namespace

QtStorageFacts QtStorageFacts::of(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return read(path);
    static QMutex mutex;
    static QHash<QString, Kept> kept;
    {
        const QMutexLocker locker(&mutex);
        const auto it = kept.constFind(path);
        // A file system mounted or unmounted at or above the path since gives
        // it another device: read again.
        if (it != kept.constEnd() && it->device == st.st_dev)
            return it->facts;
    }
    QtStorageFacts facts = read(path);
    const QMutexLocker locker(&mutex);
    if (kept.size() >= MaxKept)
        kept.clear();
    kept.insert(path, {st.st_dev, facts});
    return facts;
}
