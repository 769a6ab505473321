#pragma once

#include "files/abstractuidownloadfilecryptographichash.h"

#include <QByteArray>
#include <QSharedPointer>

class AbstractDownloadFileCryptographicHash;

// The digest of a download's file by the engine of this process, reported as
// lower-case hexadecimal. Main thread; the engine object re-posts calls.
class LocalUiDownloadFileCryptographicHash : public AbstractUiDownloadFileCryptographicHash
{
    Q_OBJECT

public:
    explicit LocalUiDownloadFileCryptographicHash(QSharedPointer<AbstractDownloadFileCryptographicHash> hash,
                                                  QObject* parent = nullptr);
    ~LocalUiDownloadFileCryptographicHash() override;

    // An algorithm outside the interface's four is refused with GenericError 7.
    void calculate(qlonglong downloadId, int fileIndex, AbstractDownloadsUi::CryptographicHashAlgorithm alg) override;
    void abortCalculate(qlonglong downloadId, int fileIndex) override;

private slots:
    void onFinished(qint64 downloadId, int fileIndex, QByteArray hash, AbstractError error);

private:
    QSharedPointer<AbstractDownloadFileCryptographicHash> m_hash;
};
