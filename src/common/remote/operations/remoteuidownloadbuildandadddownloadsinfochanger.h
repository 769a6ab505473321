#pragma once

#include <QVariantHash>

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

// Changes one download being built on a remote engine: each change is a
// "uiDownloadBuildAndAdd" request; the local copy of the record follows only
// the engine's "infoChanged".
class RemoteUiDownloadBuildAndAddDownloadsInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    RemoteUiDownloadBuildAndAddDownloadsInfoChanger(qint64 requestId, int downloadIndex,
                                                    AbstractDownloadsInfosKeeper::InfoRef info,
                                                    QObject* parent = nullptr);

    // Whether the message was the engine's new record for this download.
    bool handleResponse(const QVariantHash& message);

signals:
    void sendRequest(QVariantHash hash);

public slots:
    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) override;
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;

private:
    QVariantHash message(const QString& reason) const;

    const qint64 m_requestId;
    const int m_downloadIndex;
    AbstractDownloadsInfosKeeper::InfoRef m_info;
};
