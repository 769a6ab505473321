/*
 * Simulates a download by counting bytes on a one-second timer. A query command parses the URL and
 * creates the single file entry; a start command parses only if no valid parameters are held, then
 * starts the timer whose ticks advance the file's section. A run ends in finishRunning, which
 * stores an error if there is one and then announces the stop. Ticks count nothing until a file
 * entry exists, so a query, or a record that already has files, must come before a useful start.
 */
#include "testdownload.h"

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QElapsedTimer>

const QString TestDownload::ModuleUid = QStringLiteral("downloadsprobe");

TestDownload::TestDownload(qint64 id, QObject* parent) : AbstractDownload(id, parent), m_progressTimer(this)
{
    m_info.moduleUid = ModuleUid;
    // One timer shared by all instances, started at the first reading; only differences between
    // readings are used, so its origin doesn't matter.
    m_clock = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed();
    };
    // One tick per second lets updateRunning add the per-second speed unscaled.
    m_progressTimer.setInterval(1000);
    connect(&m_progressTimer, &QTimer::timeout, this, &TestDownload::updateRunning);
}

TestDownload::~TestDownload() = default;

void TestDownload::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

const QtConnectionsMap& TestDownload::connectionsMap() const
{
    static const QtConnectionsMap none;
    return none;
}

qint64 TestDownload::elapsedMs() const
{
    return m_runStart < 0 ? 0 : m_clock() - m_runStart;
}

qint64 TestDownload::speed(NetworkTrafficDirection direction, bool) const
{
    if (!m_running || direction == NetworkTrafficDirection::Upload || m_params.kind != 1)
        return 0;
    // Whole seconds are compared: with an interval of 3, 2999 ms gives 2 and so `from`, 3000 ms
    // gives 3 and so `to`.
    return elapsedMs() / 1000 < m_params.interval ? m_params.from : m_params.to;
}

bool TestDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    // The uid is forced back, whatever module the record named.
    m_info.moduleUid = ModuleUid;
    emit changed(false);
    return true;
}

bool TestDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                    BitFlagsUpdateMode mode)
{
    if (m_info.updateFields(info, fields, mode)) {
        m_info.moduleUid = ModuleUid;
        emit changed(false);
    }
    return true;
}

AbstractDownload::TasksProgress TestDownload::tasksProgress()
{
    if (!m_running || m_info.files.isEmpty())
        return {};
    const AbstractDownloadFileInfo& file = m_info.files.first();
    return {{AdtTransfer, {file.doneBytes(), file.size}}};
}

void TestDownload::clearLastError()
{
    if (m_info.lastError->code == 0)
        return;
    m_info.setLastError(AbstractError());
    emit changed(false);
}

AbstractError TestDownload::parseUrl()
{
    return TestDownloadParameters::parse(m_info.source.url, m_params);
}

AbstractError TestDownload::ensureFile()
{
    // A record that already has files is left alone, and its URL isn't parsed here.
    if (!m_info.files.isEmpty())
        return {};
    const AbstractError error = parseUrl();
    if (error.isError())
        return error;
    const QString name = fileNamePart(m_info.source.url.path(QUrl::FullyDecoded));
    if (name.isEmpty())
        return testDownloadError(7, 359);
    AbstractDownloadFileInfo file;
    file.path = name;
    file.size = m_params.size;
    file.sections.append({0, m_params.size, 0});
    m_info.files.append(file);
    m_info.resumeSupport = 1;
    emit changed(true);
    return {};
}

void TestDownload::doCommand(AbstractDownloadCommand cmd)
{
    switch (cmd) {
    case AdcQueryInfo:
    case AdcQueryInfo2:
    case AdcStart:
    case AdcRestart: {
        if (m_running)
            return;
        m_runStart = m_clock();
        m_running = true;
        emit running(true);
        if (cmd == AdcQueryInfo || cmd == AdcQueryInfo2) {
            // A query runs and ends within this call, so running(true) and running(false) are both
            // emitted before it returns.
            finishRunning(ensureFile());
            return;
        }
        if (!m_params.isValid()) {
            const AbstractError error = parseUrl();
            if (error.isError()) {
                finishRunning(error);
                return;
            }
        }
        m_progressTimer.start();
        return;
    }
    case AdcStop:
        finishRunning(testDownloadError(4, 141));
        return;
    default:
        return;
    }
}

void TestDownload::finishRunning(const AbstractError& error)
{
    // A stop without a run ends here: no error is stored and no signal sent.
    if (!m_running)
        return;
    if (m_progressTimer.isActive())
        m_progressTimer.stop();
    if (error.isError()) {
        // Code 4 is what AdcStop passes; it's stored like other errors but not logged.
        const bool aborted = error.code == 4 && error.category == "GenericError";
        if (!(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines) && !aborted)
            OMX_LOG_DEFAULT << logHeader() << "error: " << error;
        m_info.setLastError(error);
        emit changed(false);
    }
    m_runStart = -1;
    m_running = false;
    emit running(false);
}

void TestDownload::updateRunning()
{
    if (m_params.kind != 1 || m_info.files.isEmpty() || m_info.files.first().sections.isEmpty())
        return;
    const qint64 s = speed(NetworkTrafficDirection::Download, true);
    // A `to` of 0 passes the parser and halts the count here once the interval is over.
    if (s == 0)
        return;
    AbstractDownloadFileSection& section = m_info.files.first().sections.first();
    section.done += s;
    // Without a size the count grows with no end and no changed signal.
    if (section.size == -1)
        return;
    if (section.done < section.size) {
        emit changed(false);
        return;
    }
    // The last tick may overshoot: 3 * 2097152 + 41 * 102400 is 10489856, cut to a size of
    // 10485760.
    section.done = section.size;
    m_info.setFinished(true, true);
    emit changed(true);
    finishRunning({});
}
