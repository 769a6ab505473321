/*
 * Writes incoming bytes into the target array, starting at the offset given by the last open or
 * seek and moving on by the bytes written since. Data that arrives before the open is gathered and
 * written when it comes. The control calls re-post themselves to the writer's thread.
 */
#include "memorydataasyncwriter.h"

#include <cstring>

MemoryDataAsyncWriter::MemoryDataAsyncWriter(QByteArray* target, QObject* parent)
    : AbstractDataAsyncProcessor(parent), m_target(target)
{
}

AbstractError MemoryDataAsyncWriter::lastError() const
{
    return AbstractError();
}

QDateTime MemoryDataAsyncWriter::lastErrorTime() const
{
    return QDateTime();
}

void MemoryDataAsyncWriter::clearLastError()
{
}

bool MemoryDataAsyncWriter::isOpen() const
{
    return m_openFlag.load();
}

QByteArray MemoryDataAsyncWriter::processedData() const
{
    // Holds what arrived while closed; bytes written straight to the target do not show up here.
    return m_pendingData;
}

void MemoryDataAsyncWriter::open(const QString& name, qint64 offset, bool existingOnly)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { open(name, offset, existingOnly); }, Qt::QueuedConnection);
        return;
    }
    if (m_openFlag.load())
        return;
    // Flag and position are set before the signal, so a slot that writes at once lands at the
    // offset.
    m_openFlag = true;
    m_writeOffset = offset;
    m_writtenSize = 0;
    emit opened();
    if (!m_pendingData.isEmpty())
        processData(m_pendingData);
}

void MemoryDataAsyncWriter::seek(qint64 offset)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { seek(offset); }, Qt::QueuedConnection);
        return;
    }
    m_pendingData.clear();
    m_writeOffset = offset;
    m_writtenSize = 0;
}

void MemoryDataAsyncWriter::close()
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    // Closing a writer that is not open keeps the gathered data for a later open.
    if (!m_openFlag.load())
        return;
    m_openFlag = false;
    // Already written by the open; left here, the next open would write it again.
    m_pendingData.clear();
    emit closed();
}

void MemoryDataAsyncWriter::processData(const QByteArray& data)
{
    if (!m_openFlag.load()) {
        m_pendingData.append(data);
        return;
    }
    if (m_target) {
        // With 10 bytes in the target, offset 16 and 4 new bytes, the array grows to 20, bytes 10
        // to 15 become zero and 16 to 19 take the data. A write inside the old size overwrites in
        // place and never shrinks the array.
        const qint64 start = m_writeOffset + m_writtenSize;
        const qint64 end = start + data.size();
        const qint64 oldSize = m_target->size();
        if (oldSize < end) {
            m_target->resize(end);
            // A seek past the end leaves a gap; it reads as zeros, not as stale memory.
            if (start > oldSize)
                std::memset(m_target->data() + oldSize, 0, size_t(start - oldSize));
        }
        if (!data.isEmpty())
            std::memcpy(m_target->data() + start, data.constData(), size_t(data.size()));
    }
    // Counted and reported even when there is no target.
    m_writtenSize += data.size();
    emit dataProcessed(data.size());
}

void MemoryDataAsyncWriter::wipePendingDataOut()
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { wipePendingDataOut(); }, Qt::QueuedConnection);
        return;
    }
    m_pendingData.clear();
}
