#pragma once

#include <QVariantHash>

#include "files/abstractuidownloadfilecryptographichash.h"

// Has an engine in another process hash one file of a download. A request
// whose answer never comes is never reported: nothing is remembered.
class RemoteUiDownloadFileCryptographicHash : public AbstractUiDownloadFileCryptographicHash
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsFilesHash"); }

    explicit RemoteUiDownloadFileCryptographicHash(QObject* parent = nullptr);

public slots:
    void calculate(qlonglong downloadId, int fileIndex, AbstractDownloadsUi::CryptographicHashAlgorithm alg) override;
    void abortCalculate(qlonglong downloadId, int fileIndex) override;
    void processResponse(const QVariantHash& hash);
    void onConnectChanged(bool connected);

signals:
    void sendRequest(QVariantHash hash);
};
