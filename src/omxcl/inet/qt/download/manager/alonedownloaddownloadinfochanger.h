#pragma once

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"

#include <QMutex>
#include <QSharedPointer>

class AbstractDownload;

// The changer of a live download alone. Lives in the download's thread and
// re-posts calls from other threads; keeps a copy of the download's record
// that other threads may read.
class AloneDownloadDownloadInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    explicit AloneDownloadDownloadInfoChanger(QSharedPointer<AbstractDownload> download, QObject* parent = nullptr);

    // Any thread.
    AbstractDownloadPersistentInfo info() const;

    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) override;
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;

    // The text a file's path becomes: with sanitizePath the whole text is one file name.
    static QString newFilePath(const QString& path, bool sanitizePath);

private slots:
    void onDownloadChanged(bool critical);

private:
    bool isInOwnThread() const;

    QSharedPointer<AbstractDownload> m_download;
    mutable QMutex m_mutex;
    AbstractDownloadPersistentInfo m_info;
};
