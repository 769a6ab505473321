#pragma once

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"

#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;

// The changer of a download the downloads manager knows: the live object
// when there is one, else the keeper's record. Engine thread; calls from
// other threads are re-posted.
class DownloadsManagerDownloadInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    // The groups it may change: flags, priorities, error, sources, title,
    // mirrors, launchable file, order, file details.
    static constexpr qint64 AcceptedFields = 0x175dc;

    DownloadsManagerDownloadInfoChanger(qint64 id, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                        QSharedPointer<AbstractDownloadsManager> manager, QObject* parent = nullptr);

    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) override;
    // Paths are the stand-alone changers' affair: nothing here.
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;

private:
    void applyTo(qint64 id, const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode fum);
    bool isInOwnThread() const;

    qint64 m_id;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsManager> m_manager;
};
