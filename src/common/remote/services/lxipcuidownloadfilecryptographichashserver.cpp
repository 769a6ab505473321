/*
 * Passes a peer's "calculate" and "abortCalculate" requests to the hash engine and sends the
 * result back as a "finished" message. Nothing is returned by the calculate call itself: the
 * result comes later through the engine's finished_nonQml signal, marked with the download id and
 * file index.
 */
#include "lxipcuidownloadfilecryptographichashserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "files/abstractuidownloadfilecryptographichash.h"

LxIpcUiDownloadFileCryptographicHashServer::LxIpcUiDownloadFileCryptographicHashServer(
    QSharedPointer<AbstractUiDownloadFileCryptographicHash> engine, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine))
{
    // The parameter was moved from in the initializer list, so only m_engine holds the engine
    // here. It must not be null, as processLx uses it unchecked.
    connect(m_engine.data(), &AbstractUiDownloadFileCryptographicHash::finished_nonQml, this,
            &LxIpcUiDownloadFileCryptographicHashServer::onFinished);
}

void LxIpcUiDownloadFileCryptographicHashServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const qlonglong id = hash.value(QStringLiteral("downloadId")).toLongLong();
    const int fileIndex = hash.value(QStringLiteral("fileIndex")).toInt();
    if (reason == QLatin1String("calculate")) {
        // The algorithm travels as a plain integer, so both ends must number the enum alike; a
        // missing "alg" reads as 0.
        m_engine->calculate(id, fileIndex,
                            AbstractDownloadsUi::CryptographicHashAlgorithm(hash.value(QStringLiteral("alg")).toInt()));
    } else if (reason == QLatin1String("abortCalculate")) {
        m_engine->abortCalculate(id, fileIndex);
    }
}

void LxIpcUiDownloadFileCryptographicHashServer::onFinished(qint64 downloadId, int fileIndex, QString hash,
                                                            AbstractError error)
{
    // The message repeats the id and file index but not the algorithm.
    auto event = message(QStringLiteral("finished"));
    event.insert(QStringLiteral("downloadId"), qlonglong(downloadId));
    event.insert(QStringLiteral("fileIndex"), fileIndex);
    event.insert(QStringLiteral("hash"), hash);
    event.insert(QStringLiteral("error"), toVariantHash(error));
    emit sendLx(event);
}
