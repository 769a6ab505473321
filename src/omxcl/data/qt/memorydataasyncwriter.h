#pragma once

#include <atomic>
#include "abstractdataasyncprocessor.h"

// Writes data into a byte array owned by the caller. Has no errors and no
// lock: processData runs in the calling thread, so use it from the writer's own.
class MemoryDataAsyncWriter : public AbstractDataAsyncProcessor
{
    Q_OBJECT
public:
    explicit MemoryDataAsyncWriter(QByteArray* target, QObject* parent = nullptr);

    AbstractError lastError() const override;
    QDateTime lastErrorTime() const override;
    void clearLastError() override;
    bool isOpen() const override;
    QByteArray processedData() const override;

public slots:
    // The name and existingOnly mean nothing for a buffer.
    void open(const QString& name, qint64 offset, bool existingOnly = false) override;
    void seek(qint64 offset) override;
    void close() override;
    void processData(const QByteArray& data) override;
    void wipePendingDataOut() override;

private:
    QByteArray* m_target;
    QByteArray m_pendingData;
    std::atomic<bool> m_openFlag{false};
    qint64 m_writeOffset = 0;
    qint64 m_writtenSize = 0;
};
