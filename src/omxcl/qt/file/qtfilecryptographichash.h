#pragma once

#include "app/qt/abstracterror.h"

#include <QCryptographicHash>
#include <QObject>
#include <memory>

class QFile;

// Hashes one file in chunks inside its file thread, one chunk per event, so that
// other work of that thread runs in between.
class QtFileCryptographicHash : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ChunkSize = 262144;

    explicit QtFileCryptographicHash(QObject* parent = nullptr);
    ~QtFileCryptographicHash() override;

signals:
    void progressChanged(qint64 current, qint64 total);
    // hash is the raw digest; empty on error.
    void finished(QString file, QByteArray hash, AbstractError error);

public slots:
    void calculate(QString file, QCryptographicHash::Algorithm alg);
    void abort();

private slots:
    void continueCalculateHash();

private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QCryptographicHash> m_hash;
    qint64 m_processed = 0;
    qint64 m_total = -1;
};
