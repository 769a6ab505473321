#pragma once

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QSharedPointer>

class AbstractDownload;
class AloneDownloadDownloadInfoChanger;

// The changer of a record that no keeper holds yet (a download being built):
// changes it under its lock in the caller's thread and forwards the change
// to the live download when one belongs to it. Never holds the lock while
// it forwards or signals.
class AloneDownloadInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    AloneDownloadInfoChanger(AbstractDownloadsInfosKeeper::InfoRef ref, QSharedPointer<AbstractDownload> download,
                             QObject* parent = nullptr);
    ~AloneDownloadInfoChanger() override;

    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) override;
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;

private slots:
    void onDownloadInfoChangerInfoChanged();

private:
    // Runs change on the writable record under the write lock; false without one.
    template <typename Change>
    bool changeRecord(Change change);
    // To the download changer, or the signal at once without one.
    template <typename Forward>
    void forward(Forward call);

    AbstractDownloadsInfosKeeper::InfoRef m_ref;
    QSharedPointer<AloneDownloadDownloadInfoChanger> m_downloadChanger;
};
