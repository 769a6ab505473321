#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include "app/qt/abstracterror.h"

// A writer that takes data in chunks through slots, usually from another
// thread, and reports the outcome through signals.
class AbstractDataAsyncProcessor : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDataAsyncProcessor(QObject* parent = nullptr);

    // The error that stopped the writer; code 0 when none.
    virtual AbstractError lastError() const = 0;
    virtual QDateTime lastErrorTime() const = 0;
    virtual void clearLastError() = 0;
    virtual bool isOpen() const = 0;
    // Data handed over while the target was not open.
    virtual QByteArray processedData() const = 0;

public slots:
    virtual void open(const QString& name, qint64 offset, bool existingOnly = false) = 0;
    virtual void seek(qint64 offset) = 0;
    virtual void close() = 0;
    virtual void processData(const QByteArray& data) = 0;
    // allDataIsProcessed() once everything handed over before this call is handled:
    // from another thread it queues behind the calls made before it.
    virtual void emitAllDataIsProcessed();
    virtual void wipePendingDataOut() = 0;

signals:
    void opened();
    void closed();
    void dataProcessed(qint64 size);
    void allDataIsProcessed();
    // The last error is set and the writer has stopped.
    void failed();

protected:
    // False when a slot is called from another thread and must re-post itself.
    bool inOwnThread() const;
};
