#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "recordinginfochanger.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadPersistentInfoManager;

// The engine's real keepers, filled by a test, with a recording changer for
// every download, and short builders of the records they hold.
struct UiTestKeepers
{
    UiTestKeepers();
    ~UiTestKeepers();

    QSharedPointer<AbstractDownloadsInfosKeeper> infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime;
    QSharedPointer<RecordingInfosChanger> changers;

    // createdBy 1 (a download the user interface shows) unless the record says otherwise.
    void add(qint64 id, AbstractDownloadPersistentInfo record);
    void update(qint64 id, const AbstractDownloadPersistentInfo& record);
    AbstractDownloadPersistentInfo record(qint64 id) const { return infos->info(id); }
    // The manager over the keeper, as the information cache makes it.
    QSharedPointer<AbstractDownloadPersistentInfoManager> manager(qint64 id) const;
};

namespace UiTestRecords {

// A file of `size` bytes with one section per entry of `done` (sections
// split the size evenly), priority 10.
AbstractDownloadFileInfo file(const QString& path, qint64 size, const QList<qint64>& done = {});
AbstractDownloadFileInfo fileWithSections(const QString& path, const QList<AbstractDownloadFileSection>& sections);
AbstractDownloadPersistentInfo withFiles(const QList<AbstractDownloadFileInfo>& files);
AbstractDownloadPersistentInfo withPaths(const QStringList& paths, qint64 size = 100);

} // namespace UiTestRecords
