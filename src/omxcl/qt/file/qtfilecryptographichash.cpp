/*
 * Computes a file's digest in steps driven by the event loop. calculate opens the file and runs
 * the first step; each step reads one chunk and posts the next, and finished ends the run with a
 * digest or an error. A set m_file is the sign that a run is active.
 */
#include "qtfilecryptographichash.h"

#include "qtapplogstream.h"

#include <QFile>
#include <QThread>

QtFileCryptographicHash::QtFileCryptographicHash(QObject* parent) : QObject(parent)
{
    registerAbstractErrorMetaType();
    qRegisterMetaType<QCryptographicHash::Algorithm>("QCryptographicHash::Algorithm");
}

QtFileCryptographicHash::~QtFileCryptographicHash() = default;

void QtFileCryptographicHash::calculate(QString file, QCryptographicHash::Algorithm alg)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "calculate", Qt::AutoConnection, Q_ARG(QString, file),
                                  Q_ARG(QCryptographicHash::Algorithm, alg));
        return;
    }
    // A call during a running calculation is dropped without a signal.
    if (m_file)
        return;
    auto f = std::make_unique<QFile>(file);
    if (!f->open(QIODevice::ReadOnly)) {
        emit finished(file, QByteArray(), qtFileError(*f, OMX_SOURCE));
        return;
    }
    m_file = std::move(f);
    m_processed = 0;
    m_total = m_file->size();
    m_hash = std::make_unique<QCryptographicHash>(alg);
    continueCalculateHash();
}

void QtFileCryptographicHash::continueCalculateHash()
{
    // A step posted before an abort still arrives and then finds no file.
    if (!m_file)
        return;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    const qint64 n = m_file->read(buffer.data(), ChunkSize);
    if (n < 0) {
        std::unique_ptr<QFile> f = std::move(m_file);
        const AbstractError error = qtFileError(*f, OMX_SOURCE);
        f->close();
        m_hash.reset();
        emit finished(f->fileName(), QByteArray(), error);
        return;
    }
    // 600000 bytes are read as 262144, 262144 and 75712, and a fourth read of 0 ends the run; an
    // empty file ends on the first read without progress.
    if (n > 0) {
        m_hash->addData(QByteArrayView(buffer.constData(), n));
        m_processed += n;
        emit progressChanged(m_processed, m_total);
        QMetaObject::invokeMethod(this, &QtFileCryptographicHash::continueCalculateHash, Qt::QueuedConnection);
        return;
    }
    // Moved out before the signal, so a receiver of finished can start another file at once while
    // the name and digest are still at hand.
    std::unique_ptr<QFile> f = std::move(m_file);
    std::unique_ptr<QCryptographicHash> hash = std::move(m_hash);
    f->close();
    emit finished(f->fileName(), hash->result(), AbstractError());
}

void QtFileCryptographicHash::abort()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abort", Qt::AutoConnection);
        return;
    }
    if (!m_file)
        return;
    const QString name = m_file->fileName();
    m_file.reset();
    m_hash.reset();
    emit finished(name, QByteArray(), genericErrorFromSource(OMX_SOURCE));
}
