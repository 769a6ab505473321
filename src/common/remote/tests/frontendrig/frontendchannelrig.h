#pragma once

#include <QList>
#include <QSharedPointer>
#include <atomic>

#include "appremotefrontendservermodule.h"
#include "incomingdownloadsmodule.h"
#include "modules/appabstractuifrontendmodule.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qtappsettingsinmemorymanager.h"
#include "qtlocalserver.h"
#include "uifrontendincomingdownloadsmodule.h"

// The main program's processor as the frontend server meets it: keeps every
// job and, when given a file, writes each job's URLs there as one line.
class TestJobsRecorder : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    explicit TestJobsRecorder(QSharedPointer<std::atomic<qint64>> ids, QString file = {});
    AbstractNewDownloadsRequestJob createJob() override;
    void process(AbstractNewDownloadsRequestJob job) override;

    QList<AbstractNewDownloadsRequestJob> jobs;

private:
    QSharedPointer<std::atomic<qint64>> m_ids;
    QString m_file;
};

// The user interface's frontend module as far as the channel reads it: its
// settings, and no build-and-add.
class TestFrontendModule : public AppAbstractUiFrontendModule
{
    Q_OBJECT
public:
    TestFrontendModule() : AppAbstractUiFrontendModule({}) {}
    void initialize(bool) override {}
};

// The three modules of the running user interface's frontend channel, with
// the program's factories and a recording processor.
struct TestFrontendServer
{
    enum class Processor { Recorder, Program };
    explicit TestFrontendServer(const QString& name, const QString& jobsFile = {},
                                Processor processor = Processor::Recorder);
    // Initialises the three modules; false when the server module failed.
    bool start();
    void stop();
    QSharedPointer<TestJobsRecorder> recorder() const;

    QSharedPointer<std::atomic<qint64>> ids;
    QSharedPointer<QtAppSettingsInMemoryManager> settings;
    QSharedPointer<TestFrontendModule> frontend;
    QSharedPointer<QtLocalServer> local;
    QSharedPointer<IncomingDownloadsModule> incoming;
    QSharedPointer<UiFrontendIncomingDownloadsModule> ui;
    QSharedPointer<AppRemoteFrontendServerModule> server;
};

// The frontend channel's factories as the program fills them, with the
// processor replaced by a recorder.
void fillFrontendChannelForTests(const QString& jobsFile = {});
// One line per URL list of a job, as TestJobsRecorder writes them.
QString jobLine(const AbstractNewDownloadsRequestJob& job);
