/*
 * Passes hash requests to the engine's hash object and turns its answers into text. A request goes
 * from calculate to the engine, whose finished signal comes back to onFinished and leaves through
 * emitFinished with the same id and file index.
 */
#include "local/files/localuidownloadfilecryptographichash.h"

#include "inet/qt/download/services/abstractdownloadfilecryptographichash.h"
#include "qtapplogstream.h"

LocalUiDownloadFileCryptographicHash::LocalUiDownloadFileCryptographicHash(
    QSharedPointer<AbstractDownloadFileCryptographicHash> hash, QObject* parent)
    : AbstractUiDownloadFileCryptographicHash(parent), m_hash(std::move(hash))
{
    connect(m_hash.data(), &AbstractDownloadFileCryptographicHash::finished, this,
            &LocalUiDownloadFileCryptographicHash::onFinished);
}

LocalUiDownloadFileCryptographicHash::~LocalUiDownloadFileCryptographicHash() = default;

void LocalUiDownloadFileCryptographicHash::calculate(qlonglong downloadId, int fileIndex,
                                                     AbstractDownloadsUi::CryptographicHashAlgorithm alg)
{
    // An enum can carry a value outside its named ones; such a value drops out of the switch to
    // the refusal below.
    switch (alg) {
    case AbstractDownloadsUi::Md5:
    case AbstractDownloadsUi::Sha1:
    case AbstractDownloadsUi::Sha256:
    case AbstractDownloadsUi::Sha512:
        // The values are those of Qt's algorithms.
        m_hash->calculate(downloadId, fileIndex, static_cast<QCryptographicHash::Algorithm>(alg));
        return;
    }
    OMX_LOG_DEFAULT << "[LocalUiDownloadFileCryptographicHash]: refused the unknown algorithm " << int(alg);
    // Answered like a finished request, so a caller waiting for the signal still gets one.
    emitFinished(downloadId, fileIndex, QString(), genericError(7, OMX_SOURCE));
}

void LocalUiDownloadFileCryptographicHash::abortCalculate(qlonglong downloadId, int fileIndex)
{
    m_hash->abortCalculate(downloadId, fileIndex);
}

void LocalUiDownloadFileCryptographicHash::onFinished(qint64 downloadId, int fileIndex, QByteArray hash,
                                                      AbstractError error)
{
    // Two digits a byte: a 16-byte MD5 becomes 32 characters.
    emitFinished(downloadId, fileIndex, QString::fromLatin1(hash.toHex()), error);
}
