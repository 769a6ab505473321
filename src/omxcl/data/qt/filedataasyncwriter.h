#pragma once

#include <QFile>
#include <QMutex>
#include <atomic>
#include <functional>
#include "abstractdataasyncprocessor.h"

// Writes data into a file from the thread it lives in; calls from other
// threads are re-posted there in call order. Every chunk is flushed at once.
// Can grow the file to a planned size in steps between the data writes.
class FileDataAsyncWriter : public AbstractDataAsyncProcessor
{
    Q_OBJECT
public:
    // Monotonic milliseconds; replaced by tests to control the step timing.
    using Clock = std::function<qint64()>;

    explicit FileDataAsyncWriter(int extraOpenFlags = 0, char fillByte = 'P', QObject* parent = nullptr);

    AbstractError lastError() const override;
    QDateTime lastErrorTime() const override;
    void clearLastError() override;
    bool isOpen() const override;
    // Not locked: call it from the writer's thread.
    QByteArray processedData() const override;

    void setClock(Clock clock);
    // Returns once every call posted before it has run and the file is
    // closed: whoever drops the writer then knows no queued write lands later.
    void closeAndWait();
    // A download's file: created with the user's mode, not the program's private one.
    void setUserFile(bool userFile) { m_userFile = userFile; }
    // Past `keepBytes` of the file, written pages go to the disk as they fill and leave the
    // page cache soon after: a large download neither evicts the user's cached files nor has
    // the kernel reclaim and zero fresh memory for every page of it. Negative: never. Set
    // before the first write.
    void setDropBehind(qint64 keepBytes) { m_dropKeep = keepBytes; }
    // The dirty bytes past which the kernel starts writing back on its own; below them a
    // file's pages wait in memory at no cost to its writer. -1 when the system does not tell.
    static qint64 kernelWritebackStart();

public slots:
    void open(const QString& name, qint64 offset, bool existingOnly = false) override;
    void seek(qint64 offset) override;
    void close() override;
    void processData(const QByteArray& data) override;
    // Opens the file at the offset unless it is open, writes the data and closes the file when
    // asked: one hand-over to the writer's thread in place of three. Once the writer failed it
    // opens nothing again, and neither once it closed the file, so no later data lands at the
    // first offset.
    void writeAt(const QString& name, qint64 offset, const QByteArray& data, bool closeAfter);
    void wipePendingDataOut() override;
    // Takes effect at the next successful open.
    void schedulePreallocateOnOpen(qint64 size);

signals:
    void preallocatingProgress(qint64 currentSize);
    void preallocateFinished(qint64 size);

private slots:
    void preallocateNextChunk();

private:
    void closeFile();
    AbstractError errorFromFile(const char* source) const;
    AbstractError flush();
    // After a write that ended at `end`: the writeback of the latest step starts, and the
    // steps a window behind are let go.
    void passBehind(qint64 end);
    void onGotFileError(const char* source);
    void onGotError(const AbstractError& error);
    void preallocate();
    void resetPreallocation();
    void setLastError(const AbstractError& error);

    const int m_extraOpenFlags;
    const char m_fillByte;
    std::atomic<bool> m_openFlag{false};
    bool m_userFile = false;
    bool m_writeAtEnded = false;
    qint64 m_dropKeep = -1;
    // Where this descriptor's writeback was started and its pages let go, from the open or seek.
    qint64 m_kickedTo = -1;
    qint64 m_droppedTo = -1;
    mutable QMutex m_errorMutex;
    QFile m_file;
    QByteArray m_pendingData;
    AbstractError m_errorValue;
    QDateTime m_errorTime;
    qint64 m_preallocateSize = 0;
    qint64 m_preallocatedSize = 0;
    qint64 m_preallocateChunkSize = 0;
    bool m_growPreallocateChunk = true;
    Clock m_clock;
};
