#pragma once

#include <QSet>
#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtnetworkauthscope.h"
#include "vlt6importset.h"

class QtTagsSqlTable;
class Vlt5Data;

// What hangs on the imported downloads or on the user: schedules, tags,
// folders, site credentials and previews. Reads only; nothing here fails,
// items that cannot be carried over are left out.
class Vlt5CompanionCollector
{
public:
    Vlt5CompanionCollector(const Vlt5Data& source, const Vlt6DownloadsCollection& downloads);

    QList<QPair<qint64, DownloadScheduleRecord>> schedules() const;
    // New tags and each download's tag ids, against the current tags.
    void tags(QtTagsSqlTable& current, Vlt6ImportSet& into) const;
    QList<QPair<int, QString>> foldersByFileType() const;
    QList<Vlt6Credential> credentials(const QSet<QtNetworkAuthScope>& storedScopes) const;
    // Small and large images of each imported download that has a large one.
    void previews(double devicePixelRatio, std::atomic<qint64>& nextPreviewId, Vlt6ImportSet& into) const;

    // The imported folders first, then the current ones not among them
    // (paths here differ by case).
    static QStringList mergedRecentFolders(const QStringList& imported, const QStringList& current);
    // Minutes since midnight of an old time in milliseconds; 0 when it is
    // no time of day.
    static int minutes(qint32 milliseconds);

private:
    const Vlt5Data& m_source;
    const Vlt6DownloadsCollection& m_downloads;
};
