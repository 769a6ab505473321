#pragma once

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"

#include <QVariantHash>

// Changes one download of a remote engine: each call becomes one message;
// the effect comes back through the mirror of the downloads' records.
class RemoteDownloadInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    explicit RemoteDownloadInfoChanger(qint64 downloadId, QObject* parent = nullptr);

    qint64 downloadId() const { return m_downloadId; }

signals:
    void sendRequest(QVariantHash hash);

public slots:
    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) override;
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;
    // The engine answers nothing on this part.
    void processResponse(QVariantHash hash);

private:
    void send(const QString& reason, QVariantHash args);

    const qint64 m_downloadId;
};
