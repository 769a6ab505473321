/*
 * Turns a part of converted files into a variant and back, and copies selected parts between
 * records. Writer and reader share the key names, and each file keeps its position in the list.
 */
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

QVariant AbstractDownloadPersistentInfo3::Part::toVariant() const
{
    if (isEmpty())
        return QVariant();
    QVariantList list;
    for (const File& f : files) {
        // The empty map holds the place of a file without a path, so those after it keep their
        // indexes. Its size is not written and reads back as -1.
        if (f.path.isEmpty())
            list.append(QVariantHash());
        else
            list.append(QVariantHash{{QStringLiteral("path"), f.path}, {QStringLiteral("size"), f.size}});
    }
    return QVariantMap{{QStringLiteral("dir"), dir}, {QStringLiteral("files"), list}};
}

AbstractDownloadPersistentInfo3::Part AbstractDownloadPersistentInfo3::Part::fromVariant(const QVariant& value)
{
    Part part;
    const QVariantMap map = value.toMap();
    // The invalid variant written for an empty part ends here as an empty part again.
    if (map.isEmpty())
        return part;
    part.dir = map.value(QStringLiteral("dir")).toString();
    const QVariantList list = map.value(QStringLiteral("files")).toList();
    for (const QVariant& v : list) {
        const QVariantHash h = v.toHash();
        File file;
        if (h.contains(QStringLiteral("path"))) {
            file.path = h.value(QStringLiteral("path")).toString();
            // A path without a size reads as size 0, not -1.
            file.size = h.value(QStringLiteral("size")).toLongLong();
        }
        part.files.append(file);
    }
    return part;
}

bool AbstractDownloadPersistentInfo3::updateFields(const AbstractDownloadPersistentInfo3& other, quint64 fields)
{
    bool changed = false;
    if ((fields & Mp3Part) && mp3 != other.mp3) {
        mp3 = other.mp3;
        changed = true;
    }
    if ((fields & Mp4Part) && mp4 != other.mp4) {
        mp4 = other.mp4;
        changed = true;
    }
    return changed;
}
