/*
 * Copies a file as a chain of signals between an input and an output handle: once both are open, a
 * chunk is read, then written, and its written signal asks for the next, until an empty chunk
 * marks the end. The input is then closed, after it the output, and checkCompletion ends the run
 * when both handles are released. Errors and aborts lead to the same check, so m_input and
 * m_output both being null is what says that the copy is over.
 */
#include "qtfilecopier.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/utils.h"
#include "qtapplogstream.h"
#include "qtasyncfile.h"
#include "qtfileopsthreadsmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <atomic>

namespace {
std::atomic<qint64> s_chunkSize{QtFileCopier::DefaultChunkSize};
std::atomic<int> s_chunkDelayMsec{0};
}

void QtFileCopier::setDefaultPace(qint64 chunkSize, int delayMsecBetweenChunks)
{
    // Values of zero or below fall back to the default size and no delay; each copier reads the
    // pace once in its constructor, so existing ones keep theirs.
    s_chunkSize = chunkSize > 0 ? chunkSize : DefaultChunkSize;
    s_chunkDelayMsec = delayMsecBetweenChunks > 0 ? delayMsecBetweenChunks : 0;
}

QtFileCopier::QtFileCopier(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent)
    : QtRunningObject(parent),
      m_threadsManager(std::move(threadsManager)),
      m_chunkSize(s_chunkSize.load()),
      m_chunkDelayMsec(s_chunkDelayMsec.load())
{
    registerAbstractErrorMetaType();
}

QtFileCopier::~QtFileCopier()
{
    release(m_input);
    release(m_output);
}

QString QtFileCopier::prefix() const
{
    return QStringLiteral("[QtFileCopier 0x%1]: ").arg(quintptr(this), 0, 16);
}

void QtFileCopier::copyFile(QString currentName, QString newDesiredName)
{
    copyFile(currentName, newDesiredName, 0, true);
}

void QtFileCopier::copyFile(QString currentName, QString newDesiredName, qint64 resumeFrom)
{
    copyFile(currentName, newDesiredName, resumeFrom, true);
}

void QtFileCopier::copyFile(QString currentName, QString newDesiredName, qint64 resumeFrom, bool renameIfExists)
{
    // A call during a running copy is dropped without a finished signal.
    if (!setRunning(true))
        return;
    OMX_LOG_DEFAULT << prefix() << "copy file:";
    OMX_LOG_DEFAULT << prefix() << "from: " << currentName;
    OMX_LOG_DEFAULT << prefix() << "to: " << newDesiredName;
    OMX_LOG_DEFAULT << prefix() << "resume from: " << resumeFrom;
    OMX_LOG_DEFAULT << prefix() << "rename if exists: " << (renameIfExists ? 1 : 0);

    // Fixed before the offset is clamped: asking for 1000 with 600 bytes present resumes at 600,
    // and with no file there at 0, yet both still write to the given name instead of a unique one.
    const bool resuming = resumeFrom > 0;
    if (resuming) {
        // Resuming past the end of what is there would leave a hole of zeros.
        const qint64 have = QFileInfo(newDesiredName).size();
        if (have < resumeFrom) {
            OMX_LOG_DEFAULT << prefix() << "destination holds only " << have << " bytes; resuming there";
            resumeFrom = have;
        }
    }
    m_aborted = false;
    m_size = -1;
    // Progress counts from the start of the file, so a copy resumed at 1048576 reports 1572864
    // after its first full default chunk.
    m_progress = m_resumeFrom = resumeFrom;
    m_started = false;
    m_error = AbstractError();

    if (!resuming && renameIfExists) {
        auto [name, error] = createUniqueFile(newDesiredName);
        m_newName = name;
        if (m_newName.isEmpty()) {
            m_error = error;
            OMX_LOG_DEFAULT << prefix() << "failed to create unique file due to: " << error;
            // Cleared before the signal, so that a receiver of finished can start the next copy at
            // once.
            setRunning(false);
            emit finished(m_newName, m_error);
            return;
        }
        emit fileCreated(m_newName);
    } else {
        m_newName = newDesiredName;
    }

    m_currentName = currentName;
    release(m_input);
    m_input = makeHandle(m_currentName);
    connect(m_input, &QtAsyncFile::size, this, &QtFileCopier::onFileSize);
    // Queued always: a handle in this very thread would otherwise recurse chunk by chunk.
    connect(m_input, &QtAsyncFile::data, this, &QtFileCopier::onFileData, Qt::QueuedConnection);

    release(m_output);
    m_output = makeHandle(m_newName);
    connect(m_output, &QtAsyncFile::written, this, &QtFileCopier::onFileWritten);

    OMX_LOG_DEFAULT << prefix() << "opening input stream";
    m_input->open(m_currentName, QIODevice::ReadOnly | QIODevice::ExistingOnly);
    // A handle in this thread opens directly, and a failure there has already released both
    // handles by the time open returns.
    if (m_input) {
        OMX_LOG_DEFAULT << prefix() << "opening output stream";
        // Not truncated: a resumed copy keeps the bytes before the offset.
        m_output->open(m_newName, QIODevice::ReadWrite);
    }
}

QtAsyncFile* QtFileCopier::makeHandle(const QString& path)
{
    auto* handle = trackQObject(new QtAsyncFile);
    handle->moveToThread(m_threadsManager->thread(path));
    connect(handle, &QtAsyncFile::opened, this, &QtFileCopier::onFileOpened);
    connect(handle, &QtAsyncFile::closed, this, &QtFileCopier::onFileClosed);
    connect(handle, &QtAsyncFile::failed, this, &QtFileCopier::onFileFailed);
    return handle;
}

void QtFileCopier::release(QtAsyncFile*& handle)
{
    if (!handle)
        return;
    QtAsyncFile* h = handle;
    // Nulled first, so later signals of this handle no longer match the sender checks; deleteLater
    // takes effect in the handle's thread, after the calls already queued for it.
    handle = nullptr;
    h->disconnect(this);
    h->setParent(nullptr);
    h->deleteLater();
}

void QtFileCopier::readNextChunk()
{
    if (m_chunkDelayMsec > 0) {
        QTimer::singleShot(m_chunkDelayMsec, this, [this] {
            // The copy may have failed or been aborted during the delay, so the handle is checked
            // again.
            if (m_input && !m_aborted)
                m_input->read(m_chunkSize);
        });
        return;
    }
    m_input->read(m_chunkSize);
}

void QtFileCopier::onFileOpened()
{
    // Compared, never dereferenced: a released handle may be gone already.
    QObject* const from = sender();
    QtAsyncFile* s = nullptr;
    if (from && from == m_input) {
        s = m_input;
        OMX_LOG_DEFAULT << prefix() << "input stream opened";
    } else if (from && from == m_output) {
        s = m_output;
        OMX_LOG_DEFAULT << prefix() << "output stream opened";
    } else {
        OMX_LOG_DEFAULT << prefix() << "unexpected: " << OMX_SOURCE;
        return;
    }
    // abort cannot close a file that is not open yet, so a late open is closed here.
    if (m_aborted) {
        s->close();
        return;
    }
    // Both handles may be open before the first signal is handled, and then both signals pass the
    // isOpened tests; m_started keeps the second from putting another chunk in flight.
    if (!m_started && m_input && m_output && m_input->isOpened() && m_output->isOpened()) {
        m_started = true;
        OMX_LOG_DEFAULT << prefix() << "copying...";
        m_input->querySize();
        if (m_resumeFrom != 0) {
            // Issued ahead of the first read and write, so both files start at the same offset.
            m_input->seek(m_resumeFrom);
            m_output->seek(m_resumeFrom);
        }
        m_input->read(m_chunkSize);
    }
}

void QtFileCopier::onFileSize(qint64 s)
{
    // An empty input leaves the total at -1, the value for an unknown size.
    if (sender() != m_input || s <= 0)
        return;
    m_size = s;
    OMX_LOG_DEFAULT << prefix() << "file size: " << s;
}

void QtFileCopier::onFileData(QByteArray data)
{
    QObject* s = sender();
    if ((s != m_input && s != m_output) || !s || m_aborted)
        return;
    if (data.isEmpty()) {
        OMX_LOG_DEFAULT << prefix() << "finished reading input stream. closing it.";
        m_input->close();
        return;
    }
    if (m_output)
        m_output->write(data);
}

void QtFileCopier::onFileWritten(qint64 size)
{
    QObject* s = sender();
    if (!s || (s != m_input && s != m_output))
        return;
    if (size != 0) {
        // Counted even after an abort, because these bytes are in the file.
        m_progress += size;
        emit progressChanged(m_progress, m_size);
    }
    if (m_aborted)
        return;
    if (m_input && m_input->isOpened()) {
        readNextChunk();
    } else if (m_output) {
        OMX_LOG_DEFAULT << prefix() << "closing output stream";
        m_output->close();
    }
}

void QtFileCopier::onFileFailed(AbstractError error)
{
    QObject* s = sender();
    if (!s || (s != m_input && s != m_output))
        return;
    OMX_LOG_DEFAULT << prefix() << "file error: " << error;
    if (!m_error.isError())
        m_error = error;
    if (m_input) {
        // An open handle is released when its closed signal comes; one that never opened or has
        // already closed itself must be released here, or checkCompletion would find it set and
        // never finish the run.
        if (m_input->isOpened()) {
            OMX_LOG_DEFAULT << prefix() << "closing input stream";
            m_input->close();
        } else {
            release(m_input);
        }
    }
    if (m_output) {
        if (m_output->isOpened()) {
            OMX_LOG_DEFAULT << prefix() << "closing output stream";
            m_output->close();
        } else {
            release(m_output);
        }
    }
    checkCompletion();
}

void QtFileCopier::onFileClosed()
{
    QObject* s = sender();
    if (s && s == m_input) {
        OMX_LOG_DEFAULT << prefix() << "input stream closed";
        release(m_input);
        if (m_output && m_output->isOpened()) {
            OMX_LOG_DEFAULT << prefix() << "closing output stream";
            m_output->close();
            return;
        }
    } else if (s && s == m_output) {
        OMX_LOG_DEFAULT << prefix() << "output stream closed";
        release(m_output);
        if (m_input && m_input->isOpened()) {
            OMX_LOG_DEFAULT << prefix() << "closing input stream";
            m_input->close();
            return;
        }
    } else {
        OMX_LOG_DEFAULT << prefix() << "unexpected: " << OMX_SOURCE;
        return;
    }
    checkCompletion();
}

void QtFileCopier::checkCompletion()
{
    if (!isRunning() || m_input || m_output)
        return;
    if (m_aborted && !m_error.isError())
        m_error = genericErrorFromSource(OMX_SOURCE);
    // Runs only after both files are closed. m_progress includes the resume offset, so it is the
    // full expected length: a 900-byte destination after a 700-byte copy is cut to 700.
    if (!m_error.isError()) {
        QFile::setPermissions(m_newName, QFile::permissions(m_currentName));
        // An older, longer destination must not keep its tail past the copied bytes.
        if (QFileInfo(m_newName).size() > m_progress && !QFile::resize(m_newName, m_progress)) {
            QFile out(m_newName);
            out.open(QIODevice::ReadWrite);
            m_error = qtFileError(out, OMX_SOURCE);
            // Reopening may succeed and give no cause, but the run must still end in an error.
            if (!m_error.isError())
                m_error = genericError(1, OMX_SOURCE, "cannot truncate the destination");
        }
    }
    setRunning(false);
    emit finished(m_newName, m_error);
}

void QtFileCopier::abort()
{
    // Once either handle is gone the copy is already ending, so an abort has no effect.
    if (!m_input || !m_output || m_aborted)
        return;
    m_aborted = true;
    OMX_LOG_DEFAULT << prefix() << "aborting...";
    if (m_input->isOpened())
        m_input->close();
    if (m_output->isOpened())
        m_output->close();
}
