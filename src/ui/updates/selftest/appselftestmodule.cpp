/*
 * Runs one self-test per module session and keeps the model of its log beside it. initialize(true)
 * gathers the test's sources, builds the test and the model, and asks for a start at once or when
 * the frontend's load manager reports ready. initialize(false) asks a running test to stop, and
 * the module stays in its stopping state until the test's runningChanged arrives; finishStop()
 * then releases both objects. A caller therefore has to watch the initialize-running state, not
 * the return of initialize(), to know that a stop is over.
 */
#include "appselftestmodule.h"

#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "app/qt/qttestunitlogmodel.h"
#include "appcoreconfig.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/qtappconfigbase.h"
#include "qtapplogstream.h"
#include "updates/selftest/appselftestfile.h"
#include "updates/selftest/appselftestunit.h"

AppSelfTestModule::AppSelfTestModule(QThread* logModelThread, QSharedPointer<AppCore> appCore,
                                     QSharedPointer<AbstractDownloadsModules> downloadsModules,
                                     QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent)
    : QtAbstractModule(parent),
      m_logModelThread(logModelThread),
      m_appCore(std::move(appCore)),
      m_downloadsModules(std::move(downloadsModules)),
      m_frontend(std::move(frontend))
{
}

AppSelfTestModule::~AppSelfTestModule() = default;

void AppSelfTestModule::initialize(bool init)
{
    OMX_LOG_DEFAULT << "[AppSelfTestModule]: initialize(" << int(init) << ") started";
    setInitializeRunning(true, init);
    if (!init) {
        // A test whose queued start has not been delivered yet is not running, so it takes the
        // direct way to finishStop() below.
        if (m_test && m_test->running()) {
            connect(m_test.data(), &QtAbstractTestUnit::runningChanged, this, &AppSelfTestModule::onTestRunningChanged);
            // Before the stop: a test that ends inside it finishes the module there.
            OMX_LOG_DEFAULT << "[AppSelfTestModule]: stopping test...";
            m_test->stop();
            return;
        }
        finishStop();
        return;
    }
    m_logModel = QSharedPointer<QtTestUnitLogModel>(trackQObject(new QtTestUnitLogModel));
    // Once the model lives in another thread, the automatic connection made below hands it the log
    // lines as queued calls, handled by that thread's event loop.
    if (m_logModelThread && m_logModelThread != QThread::currentThread())
        m_logModel->moveToThread(m_logModelThread);

    AppSelfTestUnit::Sources sources;
    sources.core = m_appCore ? m_appCore->coreHelper() : nullptr;
    sources.modules = m_downloadsModules ? m_downloadsModules->keeper() : nullptr;
    sources.frontend = m_frontend;
    // Without a core this is false, and AppSelfTestUnit then adds no tests.
    sources.selfTestMode = sources.core && sources.core->selfTestMode();
    // The run's own settings file, then the user's: a self-test run's folder is new.
    QString settingsFile;
    if (sources.core && sources.core->config())
        settingsFile = sources.core->config()->localDataDir().filePath(QStringLiteral("settings.ini"));
    sources.fileUrl = AppSelfTestFile::url(settingsFile);
    // Equal addresses mean that the run's settings name no server other than the one found without
    // a settings file, so the user's settings.ini decides.
    if (AppSelfTestFile::serverUrl(settingsFile) == AppSelfTestFile::serverUrl(QString()))
        sources.fileUrl = AppSelfTestFile::url(QtAppConfigBase().localDataDir().filePath(QStringLiteral("settings.ini")));
    sources.expectedMd5 = QString::fromLatin1(AppSelfTestFile::ExpectedMd5);
    m_test = QSharedPointer<AppSelfTestUnit>(trackQObject(new AppSelfTestUnit(sources, false)));
    connect(m_test.data(), &QtAbstractTestUnit::log, m_logModel.data(), &QtTestUnitLogModel::log);

    const auto loadManager = m_frontend ? m_frontend->m_asyncLoadManager : nullptr;
    if (!loadManager || loadManager->ready())
        startTest();
    else
        connect(loadManager.data(), &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
                &AppSelfTestModule::onFrontendReadyStateChanged);
    OMX_LOG_DEFAULT << "[AppSelfTestModule]: initialize(1) finished";
    setInitializeRunning(false, true);
}

void AppSelfTestModule::onFrontendReadyStateChanged()
{
    const auto loadManager = m_frontend ? m_frontend->m_asyncLoadManager : nullptr;
    // The signal tells only that the state changed, so the state itself is read again here.
    if (!loadManager || !loadManager->ready())
        return;
    // Dropped at the first ready state, so that a later change of readiness cannot start the test
    // again.
    disconnect(loadManager.data(), &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
               &AppSelfTestModule::onFrontendReadyStateChanged);
    startTest();
}

void AppSelfTestModule::startTest()
{
    if (!m_test || m_test->running())
        return;
    // From the event loop, never inside the module's own start.
    QMetaObject::invokeMethod(
        this, [test = m_test.toWeakRef()] {
            // The weak pointer lets a stop overtake a start still in the queue: finishStop() has
            // released the test, the pointer no longer resolves, and nothing starts.
            if (const auto strong = test.toStrongRef())
                strong->start();
        },
        Qt::QueuedConnection);
}

void AppSelfTestModule::onTestRunningChanged()
{
    // Acts only on the end of a test during a stop; a test that ends by itself stays available
    // with its log.
    if (m_test && !m_test->running() && isInitializeRunning())
        finishStop();
}

void AppSelfTestModule::finishStop()
{
    if (m_test)
        disconnect(m_test.data(), nullptr, this, nullptr);
    m_test.reset();
    m_logModel.reset();
    OMX_LOG_DEFAULT << "[AppSelfTestModule]: initialize(0) finished";
    setInitializeRunning(false, false);
}
