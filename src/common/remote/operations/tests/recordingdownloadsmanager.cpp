/*
 * Turns commands with list or variant arguments into lines a test can compare, and hands out the
 * pending questions as objects. The text form of a value is decided in text(), which the one-line
 * methods of the class reach through record().
 */
#include "recordingdownloadsmanager.h"

#include "manager/abstractuidownloadfileexistsactionrequest.h"

AbstractUiDownloadFileExistsActionRequest* RecordingDownloadsManager::pendingFileExistsActionRequiredItem(
    int index) const
{
    if (index < 0 || index >= pending.size())
        return nullptr;
    const Pending& p = pending.at(index);
    // Built anew at each call and given no parent, so the caller has to delete it.
    return new AbstractUiDownloadFileExistsActionRequest(p.downloadId, p.fileIndex, p.files);
}

void RecordingDownloadsManager::removeDownloads(QVariantList ids, bool removeFiles, bool trash)
{
    record("remove", ids, removeFiles, trash);
}

void RecordingDownloadsManager::convertFilesToMp3(QVariantList ids, QList<int> files, QString dir, int minBitrate,
                                                  int maxBitrate)
{
    // text() unfolds only a QVariantList, so the file indexes are copied into one: files 0 and 2
    // read as "[0,2]".
    QVariantList indices;
    for (int f : files)
        indices.append(f);
    record("mp3", ids, indices, dir, minBitrate, maxBitrate);
}

void RecordingDownloadsManager::convertFilesToMp4(QVariantList ids, QList<int> files, QString dir)
{
    QVariantList indices;
    for (int f : files)
        indices.append(f);
    record("mp4", ids, indices, dir);
}

void RecordingDownloadsManager::doCustomCommand(QVariantList ids, QVariant command, QVariant data)
{
    calls.append(QStringList{"custom", text(ids), text(command), text(data)}.join(' '));
}

QString RecordingDownloadsManager::text(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("-");
    // Recurses, so a list within a list keeps its brackets: 1 and the list 2, 3 read as
    // "[1,[2,3]]".
    if (v.metaType().id() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant& item : v.toList())
            items.append(text(item));
        return QLatin1Char('[') + items.join(',') + QLatin1Char(']');
    }
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}
