/*
 * Declares the interface for calculating a file's digest, where results arrive by signal and not
 * as return values. Implementations report through emitFinished(), which emits both signals.
 */
#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsui.h"

#include <QObject>
#include <QString>

class AbstractUiError;

// The digest of one file of a download. Holds no state.
class AbstractUiDownloadFileCryptographicHash : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiDownloadFileCryptographicHash(QObject* parent = nullptr);
    ~AbstractUiDownloadFileCryptographicHash() override;

public slots:
    // The result is matched by downloadId and fileIndex; the signals do not repeat alg.
    virtual void calculate(qlonglong downloadId, int fileIndex, AbstractDownloadsUi::CryptographicHashAlgorithm alg) = 0;
    virtual void abortCalculate(qlonglong downloadId, int fileIndex) = 0;

public:
    // hash: lower-case hexadecimal, meaningful only for code 0.
    void emitFinished(qlonglong downloadId, int fileIndex, const QString& hash, const AbstractError& error);

signals:
    // error points to a temporary object: read it in a direct handler, not a queued one.
    void finished(qlonglong downloadId, int fileIndex, QString hash, AbstractUiError* error);
    // Carries the error by value, so a receiver may keep it.
    void finished_nonQml(qlonglong downloadId, int fileIndex, QString hash, AbstractError error);
};
