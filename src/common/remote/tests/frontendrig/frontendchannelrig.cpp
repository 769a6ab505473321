/*
 * Assembles the user interface's end of the frontend channel for tests and records the jobs that
 * reach it. One request id counter, starting at 100, is shared by the incoming downloads module,
 * the server module and the processor. The processor comes from a factory held in a shared
 * instance, so the factories are filled before the modules are initialised. Jobs then stay in
 * memory and, if a file was named, go there too.
 */
#include "frontendchannelrig.h"

#include <QFile>

#include "appfrontendchannelfactory.h"
#include "appfrontendchannelseam.h"

TestJobsRecorder::TestJobsRecorder(QSharedPointer<std::atomic<qint64>> ids, QString file)
    : m_ids(std::move(ids)), m_file(std::move(file))
{
}

AbstractNewDownloadsRequestJob TestJobsRecorder::createJob()
{
    return makeNewDownloadsRequestJob(*m_ids);
}

void TestJobsRecorder::process(AbstractNewDownloadsRequestJob job)
{
    jobs.append(job);
    if (m_file.isEmpty())
        return;
    // Opened and closed for each job, so a job's line is in the file once process() returns. If
    // the file can't be opened the job is still kept in `jobs`.
    QFile out(m_file);
    if (out.open(QIODevice::Append))
        out.write(jobLine(job).toUtf8() + '\n');
}

QString jobLine(const AbstractNewDownloadsRequestJob& job)
{
    QStringList urls;
    for (const auto& info : job.request.downloads)
        urls.append(info ? info->source.url.toString() : QString());
    return urls.join(' ');
}

void fillFrontendChannelForTests(const QString& jobsFile)
{
    // The replacement has to follow fill(), which sets the program's own processor factory.
    AppFrontendChannelSeam::fill();
    AppFrontendChannelFactory::instance().incomingDownloadsProcessor =
        [jobsFile](const AppFrontendChannelFactory::ProcessorArgs& args) {
            return qSharedPointerCast<AbstractIncomingDownloadsProcessor>(
                QSharedPointer<TestJobsRecorder>::create(args.requestIds, jobsFile));
        };
}

TestFrontendServer::TestFrontendServer(const QString& name, const QString& jobsFile, Processor processor)
    : ids(QSharedPointer<std::atomic<qint64>>::create(100)),
      settings(QSharedPointer<QtAppSettingsInMemoryManager>::create()),
      frontend(QSharedPointer<TestFrontendModule>::create()),
      local(QSharedPointer<QtLocalServer>::create()),
      incoming(QSharedPointer<IncomingDownloadsModule>::create(ids))
{
    if (processor == Processor::Recorder)
        fillFrontendChannelForTests(jobsFile);
    else
        AppFrontendChannelSeam::fill();
    settings->setDefaultValue("SilentModeForNewDownloads", "0");
    frontend->m_settings = settings;
    ui = QSharedPointer<UiFrontendIncomingDownloadsModule>::create(nullptr, incoming, frontend);
    server = QSharedPointer<AppRemoteFrontendServerModule>::create(local, 0, false, false, QtSocketAddress(name), ui,
                                                                   frontend, ids);
}

bool TestFrontendServer::start()
{
    // The UI module builds on the incoming module and the server on the UI module, hence this
    // order and the reverse one in stop().
    incoming->initialize(true);
    ui->initialize(true);
    server->initialize(true);
    return !server->initFailed(true);
}

void TestFrontendServer::stop()
{
    server->initialize(false);
    ui->initialize(false);
    incoming->initialize(false);
}

QSharedPointer<TestJobsRecorder> TestFrontendServer::recorder() const
{
    // Null when the UI module's current processor isn't a recorder, and after stop(), when it has
    // none.
    return qSharedPointerObjectCast<TestJobsRecorder>(ui->processor());
}
