#include "filedataasyncwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include "fs/qt/qtuserfilemode.h"
#include "fs/qt/utils.h"
#include "qtapplogstream.h"

namespace {

constexpr qint64 kFirstChunkSize = 0x20000;
// A step slower than this stops the chunk from growing.
constexpr qint64 kFastStepMs = 50;
// Dropped behind a write: started to the disk in steps, let go a window after.
constexpr qint64 kDropStep = 8 << 20;
constexpr qint64 kDropWindow = 32 << 20;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

FileDataAsyncWriter::FileDataAsyncWriter(int extraOpenFlags, char fillByte, QObject* parent)
    : AbstractDataAsyncProcessor(parent), m_extraOpenFlags(extraOpenFlags), m_fillByte(fillByte),
      m_preallocateChunkSize(kFirstChunkSize), m_clock(steadyMs)
{
}

AbstractError FileDataAsyncWriter::lastError() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_errorValue;
}

QDateTime FileDataAsyncWriter::lastErrorTime() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_errorTime.isValid() ? m_errorTime.toLocalTime() : m_errorTime;
}

void FileDataAsyncWriter::clearLastError()
{
    QMutexLocker lock(&m_errorMutex);
    m_errorValue = AbstractError();
    // Kept in UTC: the local clock reads the time zone file at every call, and this runs at every open.
    m_errorTime = QDateTime::currentDateTimeUtc();
}

bool FileDataAsyncWriter::isOpen() const
{
    return m_openFlag.load();
}

QByteArray FileDataAsyncWriter::processedData() const
{
    return m_pendingData;
}

void FileDataAsyncWriter::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

void FileDataAsyncWriter::open(const QString& name, qint64 offset, bool existingOnly)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { open(name, offset, existingOnly); }, Qt::QueuedConnection);
        return;
    }
    if (m_file.isOpen())
        return;
    clearLastError();

    m_file.setFileName(name);
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (existingOnly)
        mode |= QIODevice::ExistingOnly;
    mode |= QIODevice::OpenMode(m_extraOpenFlags);
    // Most files were made by a file operation before: opened as existing
    // first, one call; only a file this open creates gets the user's mode.
    bool created = false;
    if (!m_file.open(mode | QIODevice::ExistingOnly) && !existingOnly) {
        // A fresh engine: the failed open's error would stay in it and
        // stand for later errors (a failed seek read as an open error).
        m_file.setFileName(name);
        created = m_file.open(mode);
        if (!created) {
            QDir folder = QFileInfo(name).absoluteDir();
            const bool made = m_userFile ? QtUserFileMode::makeUserPath(folder.absolutePath())
                                         : folder.mkpath(QStringLiteral("."));
            if (made)
                created = m_file.open(mode);
        }
    }
    if (created && m_userFile)
        QtUserFileMode::applyToOpenFile(m_file.handle());
    if (!m_file.isOpen()) {
        onGotFileError(OMX_SOURCE);
        return;
    }

    m_openFlag = true;
    emit opened();
    if (offset != 0 && !m_file.seek(offset)) {
        onGotFileError(OMX_SOURCE);
        return;
    }
    if (!m_pendingData.isEmpty()) {
        const QByteArray data = m_pendingData;
        processData(data);
        // Once written it must not be written again by a later open elsewhere.
        if (m_file.isOpen() && !lastError().isError())
            m_pendingData.clear();
    }
    if (m_file.isOpen() && m_preallocateSize != 0)
        preallocate();
}

void FileDataAsyncWriter::seek(qint64 offset)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { seek(offset); }, Qt::QueuedConnection);
        return;
    }
    if (!m_file.isOpen())
        return;
    if (m_file.seek(offset)) {
        m_pendingData.clear();
        m_kickedTo = -1;
        return;
    }
    onGotFileError(OMX_SOURCE);
}

void FileDataAsyncWriter::close()
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    closeFile();
}

void FileDataAsyncWriter::closeAndWait()
{
    // A thread that no longer runs takes no posted call, and touches nothing.
    if (inOwnThread() || !thread()->isRunning())
        closeFile();
    else
        QMetaObject::invokeMethod(this, [this] { closeFile(); }, Qt::BlockingQueuedConnection);
}

void FileDataAsyncWriter::closeFile()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    m_openFlag = false;
    m_kickedTo = -1;
    resetPreallocation();
    emit closed();
}

void FileDataAsyncWriter::processData(const QByteArray& data)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { processData(data); }, Qt::QueuedConnection);
        return;
    }
    if (data.isEmpty())
        return;
    {
        // The owner reads the error and opens again; until then nothing is written.
        QMutexLocker lock(&m_errorMutex);
        if (m_errorValue.isError())
            return;
    }
    if (!m_file.isOpen()) {
        m_pendingData.append(data);
        return;
    }
    qint64 written = m_file.write(data);
    if (written >= 0 && written < data.size() && m_file.error() == QFileDevice::NoError) {
        // A write cut short tells no reason; the rest tells it (a full disk, a size limit).
        const qint64 rest = m_file.write(data.constData() + written, data.size() - written);
        written += std::max<qint64>(rest, 0);
    }
    if (written < data.size()) {
        onGotFileError(OMX_SOURCE);
        return;
    }
    const AbstractError error = flush();
    if (error.isError()) {
        onGotError(error);
        return;
    }
    if (m_dropKeep >= 0)
        passBehind(m_file.pos());
    emit dataProcessed(written);
}

void FileDataAsyncWriter::writeAt(const QString& name, qint64 offset, const QByteArray& data, bool closeAfter)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { writeAt(name, offset, data, closeAfter); }, Qt::QueuedConnection);
        return;
    }
    if (m_writeAtEnded || lastError().isError())
        return;
    if (!m_file.isOpen()) {
        open(name, offset);
        if (!m_file.isOpen())
            return;
    }
    processData(data);
    if (closeAfter) {
        m_writeAtEnded = true;
        closeFile();
    }
}

void FileDataAsyncWriter::wipePendingDataOut()
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { wipePendingDataOut(); }, Qt::QueuedConnection);
        return;
    }
    m_pendingData.clear();
}

void FileDataAsyncWriter::schedulePreallocateOnOpen(qint64 size)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { schedulePreallocateOnOpen(size); }, Qt::QueuedConnection);
        return;
    }
    m_preallocateSize = size;
}

void FileDataAsyncWriter::passBehind(qint64 end)
{
    if (m_kickedTo < 0) {
        // A fresh run of writes (after an open or a seek): its steps start on a step's bound.
        m_kickedTo = std::max(m_dropKeep, end - end % kDropStep);
        m_droppedTo = m_kickedTo;
    }
    if (end - m_kickedTo < kDropStep)
        return;
    const int fd = m_file.handle();
    // Their errors change nothing the file holds: the pages stay cached, and the kernel writes
    // them back as it would have.
    ::sync_file_range(fd, m_kickedTo, end - m_kickedTo, SYNC_FILE_RANGE_WRITE);
    m_kickedTo = end;
    // Not waited for: pages still on their way to the disk stay until the kernel takes them.
    while (m_droppedTo + kDropStep <= m_kickedTo - kDropWindow) {
        ::posix_fadvise(fd, m_droppedTo, kDropStep, POSIX_FADV_DONTNEED);
        m_droppedTo += kDropStep;
    }
}

qint64 FileDataAsyncWriter::kernelWritebackStart()
{
    static const qint64 start = [] {
        bool ok = false;
        const qint64 bytes = readSystemFile(QStringLiteral("/proc/sys/vm/dirty_background_bytes")).trimmed().toLongLong(&ok);
        if (ok && bytes > 0)
            return bytes;
        const qint64 ratio = readSystemFile(QStringLiteral("/proc/sys/vm/dirty_background_ratio")).trimmed().toLongLong(&ok);
        if (!ok)
            return qint64(-1);
        // The kernel takes the ratio of the memory that can hold file pages; what is available
        // comes close to it.
        for (const QByteArray& line : readSystemFile(QStringLiteral("/proc/meminfo")).split('\n')) {
            if (!line.startsWith("MemAvailable:"))
                continue;
            const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib * 1024 / 100 * ratio : qint64(-1);
        }
        return qint64(-1);
    }();
    return start;
}

AbstractError FileDataAsyncWriter::errorFromFile(const char* source) const
{
    if (m_file.error() == QFileDevice::NoError)
        return genericError(1, OMX_SOURCE);
    return qtFileError(m_file, source);
}

AbstractError FileDataAsyncWriter::flush()
{
    if (m_file.flush())
        return AbstractError();
    return errorFromFile(OMX_SOURCE);
}

void FileDataAsyncWriter::onGotFileError(const char* source)
{
    onGotError(errorFromFile(source));
}

void FileDataAsyncWriter::onGotError(const AbstractError& error)
{
    setLastError(error);
    emit failed();
    close();
}

void FileDataAsyncWriter::setLastError(const AbstractError& error)
{
    QMutexLocker lock(&m_errorMutex);
    m_errorValue = error;
    m_errorTime = QDateTime::currentDateTimeUtc();
}

void FileDataAsyncWriter::resetPreallocation()
{
    m_preallocateSize = 0;
    m_preallocatedSize = 0;
    m_preallocateChunkSize = kFirstChunkSize;
    m_growPreallocateChunk = true;
}

void FileDataAsyncWriter::preallocate()
{
    const qint64 size = m_file.size();
    const qint64 target = m_preallocateSize;
    if (size < target) {
        m_preallocatedSize = size - size % m_preallocateChunkSize;
        preallocateNextChunk();
        return;
    }
    if (size > target && !m_file.resize(target)) {
        onGotFileError(OMX_SOURCE);
        return;
    }
    m_preallocateSize = 0;
    emit preallocateFinished(target);
}

void FileDataAsyncWriter::preallocateNextChunk()
{
    if (!m_file.isOpen() || m_preallocateSize == 0)
        return;
    const qint64 position = m_file.pos();
    const qint64 size = m_file.size();
    const qint64 target = m_preallocateSize;
    if (position >= target || size >= target) {
        resetPreallocation();
        emit preallocateFinished(target);
        return;
    }

    qint64 end = m_preallocatedSize;
    while (end <= position || end <= size)
        end += m_preallocateChunkSize;
    if (end > target) {
        end = target;
        m_growPreallocateChunk = false;
    }

    const bool timed = m_growPreallocateChunk;
    const qint64 startedMs = timed ? m_clock() : 0;
    AbstractError error;
    if (!m_file.seek(end - 1) || m_file.write(&m_fillByte, 1) != 1)
        error = errorFromFile(OMX_SOURCE);
    else
        error = flush();
    if (timed) {
        if (m_clock() - startedMs > kFastStepMs)
            m_growPreallocateChunk = false;
        else
            m_preallocateChunkSize *= 2;
    }
    if (error.isError()) {
        onGotError(error);
        return;
    }
    if (!m_file.seek(position)) {
        onGotFileError(OMX_SOURCE);
        return;
    }

    if (end == target) {
        resetPreallocation();
        emit preallocateFinished(target);
        return;
    }
    m_preallocatedSize = end;
    emit preallocatingProgress(end);
    // Queued, so data handed over meanwhile is written between two steps.
    QMetaObject::invokeMethod(this, "preallocateNextChunk", Qt::QueuedConnection);
}
