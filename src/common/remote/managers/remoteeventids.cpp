/*
 * Reads download ids from loosely typed event values, one at a time or as a list.
 */
#include "remoteeventids.h"

#include "qtapplogstream.h"

// The result must be checked before the id is used: a failure may leave it untouched or set it to
// 0.
bool readEventDownloadId(const QVariant& value, qint64* id)
{
    if (!value.isValid())
        return false;
    const int type = value.typeId();
    // A map or a list converts to nothing useful; a text only when it is a number.
    if (type == QMetaType::QVariantHash || type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
        return false;
    bool ok = false;
    *id = value.toLongLong(&ok);
    return ok;
}

// For example, 5, "7" and "x" give the ids 5 and 7, and one log line saying 1 of 3 was skipped.
QList<qint64> readEventDownloadIds(const QVariant& list, const char* owner)
{
    const QVariantList elements = list.toList();
    QList<qint64> ids;
    ids.reserve(elements.size());
    int skipped = 0;
    for (const QVariant& element : elements) {
        qint64 id = 0;
        if (readEventDownloadId(element, &id))
            ids.append(id);
        else
            ++skipped;
    }
    if (skipped > 0)
        OMX_LOG_DEFAULT << "[" << owner << "]: skipped " << skipped << " download ids that are no numbers of "
                        << elements.size();
    return ids;
}
