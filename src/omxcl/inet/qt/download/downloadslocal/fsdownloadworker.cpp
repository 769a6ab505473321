/*
 * Copies a file in small timer-driven steps, into another file or, if the destination path is
 * empty, into a byte array. start opens the files at the resume offset, onTimer moves one chunk at
 * a time and emits the absolute position, and finish closes the files and reports the result.
 * Between steps control returns to the event loop, which is what lets queued abort and
 * setSpeedLimit calls through.
 */
#include "fsdownloadworker.h"

#include "fs/qt/qtuserfilemode.h"

#include <algorithm>

namespace {

AbstractError workerFileError(const QFile& file, int line)
{
    return AbstractError(int(file.error()), "QtFileError", "fsdownloadworker," + std::to_string(line),
                         file.errorString().toStdString());
}

} // namespace

FsDownloadWorker::FsDownloadWorker(QObject* parent)
    : QObject(parent), m_source(this), m_destination(this), m_timer(this)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    // A replacement clock must also count in nanoseconds, since onTimer divides by 1e9.
    m_clock = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.nsecsElapsed();
    };
    connect(&m_timer, &QTimer::timeout, this, &FsDownloadWorker::onTimer);
}

FsDownloadWorker::~FsDownloadWorker() = default;

void FsDownloadWorker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void FsDownloadWorker::start(const QString& sourcePath, const QString& destinationPath, qint64 offset, qint64 total,
                             const QByteArray& data)
{
    m_active = true;
    m_done = offset;
    m_total = total;
    // Holds the bytes from earlier runs; new ones are appended, so finished delivers the whole
    // content.
    m_data = data;
    m_source.setFileName(sourcePath);
    if (!m_source.open(QIODevice::ReadOnly) || !m_source.seek(offset)) {
        finish(workerFileError(m_source, 26));
        return;
    }
    if (!destinationPath.isEmpty()) {
        m_destination.setFileName(destinationPath);
        // Must be asked before open, which creates a missing file. ReadWrite keeps the bytes
        // before the offset, where WriteOnly would truncate them.
        const bool existed = m_destination.exists();
        if (!m_destination.open(QIODevice::ReadWrite) || !m_destination.seek(offset)) {
            finish(workerFileError(m_destination, 34));
            return;
        }
        if (!existed)
            QtUserFileMode::applyToFile(destinationPath);
    }
    m_allowance = 0;
    startStepping();
}

void FsDownloadWorker::startStepping()
{
    m_rateClockStart = m_clock();
    // An interval of 0 fires whenever the event loop has no other events waiting.
    m_timer.start(m_speedLimit > 0 ? m_limitedStepMs : 0);
}

void FsDownloadWorker::setSpeedLimit(qint64 bytesPerSecond)
{
    if (bytesPerSecond == m_speedLimit)
        return;
    m_speedLimit = bytesPerSecond;
    // Credit earned at the old rate must not be spent at the new one.
    m_allowance = 0;
    if (m_active)
        startStepping();
}

void FsDownloadWorker::abort()
{
    finish(AbstractError(4, "GenericError", "fsdownloadworker,45"));
}

void FsDownloadWorker::onTimer()
{
    if (!m_active)
        return;
    qint64 chunk = std::min(m_total - m_done, MaxStepBytes);
    if (m_speedLimit > 0 && chunk > 0) {
        const qint64 now = m_clock();
        const qint64 elapsedNs = now - m_rateClockStart;
        m_rateClockStart = now;
        // Credit grows with time but is capped at a tenth of a second's worth, so a pause causes
        // no burst. At 1000000 bytes per second, 50 ms add 50000 bytes and the cap is 100000, or
        // MaxStepBytes if smaller. The floor of 1.0 keeps limits below 10 moving: at 5 the cap
        // would be 0.5 and never reach a whole byte.
        const double cap = std::min<double>(MaxStepBytes, std::max<double>(m_speedLimit / 10.0, 1.0));
        m_allowance = std::min(cap, m_allowance + elapsedNs / 1e9 * m_speedLimit);
        chunk = std::min(chunk, qint64(m_allowance));
        // The fraction stays in m_allowance and counts towards the next tick.
        if (chunk == 0)
            return;
    }
    if (chunk > 0) {
        const QByteArray bytes = m_source.read(chunk);
        // Bytes are still due here, so an empty read without an error means the source has become
        // shorter.
        if (bytes.isEmpty()) {
            if (m_source.error() != QFileDevice::NoError)
                finish(workerFileError(m_source, 84));
            else
                finish(AbstractError(2, "GenericError", "fsdownloadworker,85", "Source file was truncated"));
            return;
        }
        if (!m_destination.isOpen()) {
            m_data.append(bytes);
        } else {
            qint64 written = 0;
            while (written < bytes.size()) {
                const qint64 n = m_destination.write(bytes.constData() + written, bytes.size() - written);
                if (n < 1) {
                    finish(workerFileError(m_destination, 96));
                    return;
                }
                written += n;
            }
        }
        // Charges what was really read, which may be less than the chunk.
        if (m_speedLimit > 0)
            m_allowance -= bytes.size();
        m_done += bytes.size();
        emit progress(m_done);
    }
    // Outside the chunk block, so an empty or already complete file also finishes, on the first
    // tick.
    if (m_done == m_total) {
        // Cuts off what a longer, older destination has beyond the source size.
        if (m_destination.isOpen() && !m_destination.resize(m_total))
            finish(workerFileError(m_destination, 114));
        else
            finish({});
    }
}

void FsDownloadWorker::finish(AbstractError error)
{
    // A second call, such as an abort after the end, emits nothing.
    if (!m_active)
        return;
    m_active = false;
    m_timer.stop();
    // Flushing before close brings out a failed buffered write, but an earlier error is kept.
    if (m_destination.isOpen() && !m_destination.flush() && !error.isError())
        error = workerFileError(m_destination, 128);
    m_source.close();
    m_destination.close();
    emit finished(error, m_data);
    m_data.clear();
}
