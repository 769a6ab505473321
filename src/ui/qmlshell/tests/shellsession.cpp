/*
 * Runs the whole program with its real windows inside a test process and gives tests the means to
 * look at it and operate it. start() builds the chain of logger, database, modules and main
 * window, and stop() takes it down in reverse dependency order; one session may run at a time. The
 * application object, two worker threads and the message handler belong to the process and are
 * shared by its sessions until endProcess(). The finders walk the live windows, and the input
 * helpers send mouse and key events to what was found. Warnings about shell files are gathered for
 * the whole process, not for each session.
 */
#include "appguicoreenvironment.h"
#include "shellsession.h"
#include "app/appworkerthreadsflush.h"
#include "loopbackservicesaddress.h"
#include "testhomes.h"
#include "models/abstractuidownloadsmodel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include "app/appenvironment.h"
#include "app/appqapplication.h"
#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "core/appqmlengine.h"
#include "appcoreconfig.h"
#include "applaunchmode.h"
#include "appmodule/appmodule.h"
#include "appqmlmodule/appqmlmodule.h"
#include "commonappcorehelper.h"
#include "cppqmlapp.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "cppqmlmodule.h"
#include "qt/misc/qttasksspeedstracker.h"
#include "qt/misc/qtthreadend.h"
#include "testthreadsstacks.h"
#include "qt/misc/shutdown/qtappautoshutdownmanager.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qtapploggerlifetime.h"

namespace {

const QLatin1String ShellFilesPrefix("qrc:/qml_ui/");

// Qt calls the message handler in whichever thread logs, so the list is reached only under this
// mutex.
QMutex s_warningsMutex;
QStringList s_warnings;
QtMessageHandler s_previousHandler = nullptr;

// Keeps a warning if either its text or its source file points into the shell's QML. Every message
// is then passed on to the handler that was there before, kept or not.
void keepShellWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool warning = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    const bool namesShellFile = message.contains(ShellFilesPrefix)
                             || QLatin1String(context.file ? context.file : "").startsWith(ShellFilesPrefix);
    // The program itself drops these two; they are no fault of the shell.
    if (warning && namesShellFile && !AppEnvironment::isDroppedMessage(type, message)) {
        QMutexLocker lock(&s_warningsMutex);
        s_warnings.append(message);
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// What one process shares between sessions: the application object, the
// worker threads and the objects tracker, made once like vlt's.
struct ProcessParts
{
    // The Qt variables are prepared and the handler is installed before the application object
    // exists, so that both cover its construction.
    ProcessParts()
    {
        AppEnvironment::prepareQtVariables();
        s_previousHandler = qInstallMessageHandler(keepShellWarnings);
        // Static, because QCoreApplication holds on to argc by reference and to argv for its whole
        // life.
        static int argc = 1;
        static char name[] = "vlt";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<AppQApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Ombrix"));
        QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
        objectsTracker = QSharedPointer<QtQObjectsTracker>::create();
        QtQObjectsTracker::setInstance(objectsTracker);
        // The first call starts the clock, so times are counted from here at the latest.
        ShellSession::clockMs();
        for (QThread** thread : {&networkThread, &miscThread}) {
            *thread = new QThread;
            (*thread)->start();
        }
    }
    // The body runs before the members are destroyed, so the worker threads have ended while the
    // application object still exists.
    ~ProcessParts()
    {
        for (QThread* thread : {networkThread, miscThread}) {
            // Destroying a running QThread aborts the process, so a thread that did not end in
            // time is waited for without a limit.
            if (!QtThreadEnd::quitAndWait(thread))
                thread->wait();
            delete thread;
        }
        objectsTracker.reset();
        qInstallMessageHandler(s_previousHandler);
    }

    std::unique_ptr<AppQApplication> application;
    QSharedPointer<QtQObjectsTracker> objectsTracker;
    QThread* networkThread = nullptr;
    QThread* miscThread = nullptr;
};

std::unique_ptr<ProcessParts> s_parts;
// The chain's singletons (trackers, the facade's registrations) allow one at a time.
const ShellSession* s_running = nullptr;
// A session whose modules did not stop left them running.
bool s_abandoned = false;

// Made by the first call and kept until endProcess(), so a later session gets the same application
// and threads.
ProcessParts& processParts()
{
    if (!s_parts)
        s_parts = std::make_unique<ProcessParts>();
    return *s_parts;
}

// Every QML object of the program: the engine's root objects and every window's items.
QList<QObject*> allShellObjects()
{
    QList<QObject*> roots;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        roots.append(window);
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            QQuickItem* root = quick->contentItem();
            // Climbs to the topmost item, so that what lies beside the content item is searched
            // too.
            while (root && root->parentItem())
                root = root->parentItem();
            roots.append(root);
        }
    }
    QList<QObject*> all;
    for (QObject* root : roots) {
        if (!root)
            continue;
        all.append(root);
        // An object reached both from its window and from the root item may be listed twice. The
        // callers take the first match, so that does no harm to them.
        all += root->findChildren<QObject*>();
    }
    return all;
}

// Walks the visual tree, parents before children. A hidden item ends the walk of its branch. For
// the text "Add", an exact search skips "Add link" and the other kind finds it; both respect case.
void collectItems(QQuickItem* item, const QString& text, bool exact, QList<QQuickItem*>& found)
{
    if (!item || !item->isVisible())
        return;
    const QVariant value = item->property("text");
    if (value.isValid()) {
        const QString shown = value.toString();
        if (exact ? shown == text : shown.contains(text))
            found.append(item);
    }
    for (QQuickItem* child : item->childItems())
        collectItems(child, text, exact, found);
}

} // namespace

// The home is a temporary folder that goes with the session object, so a restart through stop()
// and start() finds the same data.
ShellSession::ShellSession() : m_ownHome(std::make_unique<QTemporaryDir>())
{
    m_homePath = m_ownHome->path();
    removeHomeAtExit(m_homePath);
    const QString runtime = homeFile(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // Owner only, as the XDG rules demand for the folder that XDG_RUNTIME_DIR names.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A home given by the caller stays after the session: m_ownHome is null here. Two sessions run one
// after the other can therefore share data.
ShellSession::ShellSession(const QString& home) : m_homePath(QDir(home).absolutePath())
{
    const QString runtime = homeFile(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ShellSession::~ShellSession()
{
    stop();
}

// An empty result means that the tests can run. An unset platform passes like xcb, but both still
// need DISPLAY.
QString ShellSession::displayMissingReason()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb")
        return QStringLiteral("QT_QPA_PLATFORM is %1; the shell is checked on a real X display (xvfb-run -a)")
            .arg(QString::fromLatin1(platform));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display; run the test under xvfb-run -a");
    return QString();
}

void ShellSession::prepareProcess()
{
    processParts();
}

void ShellSession::endProcess()
{
    // Modules that did not stop still live in the worker threads: the
    // threads and the application object go with the process.
    if (s_abandoned)
        (void)s_parts.release();
    // After the release above the pointer is null and this does nothing.
    s_parts.reset();
}

// With VLT_BIN_DIR set to /build/bin the folder is /build/bin/../artifacts/ui; without it,
// artifacts/ui below the current folder. It is created if needed.
QString ShellSession::artifactsDir()
{
    const QString bin = qEnvironmentVariable("VLT_BIN_DIR");
    const QDir base(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
    const QString dir = base.absoluteFilePath(QStringLiteral("artifacts/ui"));
    QDir().mkpath(dir);
    return dir;
}

QString ShellSession::dataDir() const
{
    // Must agree with XDG_DATA_HOME in setEnvironment() and with the organization and application
    // names set in ProcessParts.
    return homeFile(QStringLiteral("data/Ombrix/Veltrane"));
}

QString ShellSession::iniPath() const
{
    return dataDir() + QStringLiteral("/settings.ini");
}

// Adds to an existing file: keys that are not in values keep what they had. The settings reach the
// disk when ini is destroyed at the end.
void ShellSession::writeIni(const QString& path, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

// These variables belong to the process and are not put back by stop(), so each start() sets them
// for its own home.
void ShellSession::setEnvironment() const
{
    qputenv("HOME", m_homePath.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", homeFile(QStringLiteral("run")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", homeFile(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", homeFile(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", homeFile(QStringLiteral("cache")).toLocal8Bit());
}

// timeoutMs applies to each of the two waits, for the modules and for the window, so a start may
// take about twice as long. On failure whatever was built is taken down again and the reason is
// kept in m_error.
bool ShellSession::start(int timeoutMs)
{
    stop();
    m_error.clear();
    // This session's own claim was given up by stop() above, so a pointer left here belongs to
    // another session.
    if (s_running) {
        m_error = QStringLiteral("another session of this process is running; stop it first");
        return false;
    }
    // Claimed before the first step that can fail; failStart() gives it back through stop().
    s_running = this;
    setEnvironment();
    // The maker's services stay out of reach of a test; a loopback server
    // answers the online check in their place.
    if (!m_services)
        m_services = std::make_unique<LoopbackServicesAddress>();
    m_services->storeInDataFolder();
    ProcessParts& parts = processParts();
    // On this session's clock, so that the chain's steps can be timed against it.
    m_tasksTracker = QSharedPointer<QtTasksSpeedsTracker>::create([] { return clockNs(); }, nullptr);
    QtTasksSpeedsTracker::RunningTask task(m_tasksTracker,
                                           m_tasksTracker->addTask(QStringLiteral("App Start"), false));
    m_coreHelper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                              AppGuiCoreEnvironment::withWindows());
    m_coreHelper->parseCommandLine();
    QtAppLoggerLifetime::Options logOptions;
    logOptions.logsDir = m_coreHelper->config()->logsDir().absolutePath();
    logOptions.baseName = QStringLiteral("VLT");
    m_logger = std::make_unique<QtAppLoggerLifetime>();
    // Started as soon as the configuration can name the logs folder, so that loading the database
    // is already logged.
    m_logger->start(logOptions);
    m_coreHelper->setLaunchMode(AppLaunchMode::allInOne());
    if (!m_coreHelper->loadDatabase(true))
        return failStart(QStringLiteral("the database did not load"));
    m_coreHelper->createLastShutDownTimeManager(0);
    m_coreHelper->createUuidIfRequired();
    m_delayedShutdown = makeTrackedQObject<QtAppDelayedShutdownManager>();
    m_autoShutdown = makeTrackedQObject<QtAppAutoShutdownManager>();
    parts.application->setQuitOnLastWindowClosed(false);
    m_module = std::make_unique<AppModule>(task, m_coreHelper, m_delayedShutdown, m_autoShutdown,
                                           parts.networkThread, parts.miscThread);
    m_module->initialize(true);
    // initialize() only begins the start. The wait runs the event loop, and the outcome is asked
    // for afterwards, since an end of the start may also be a failure.
    if (!waitFor([this] { return !m_module->isInitializeRunning(); }, timeoutMs))
        return failStart(QStringLiteral("the modules did not start within %1 ms").arg(timeoutMs));
    if (m_module->initFailed(true))
        return failStart(QStringLiteral("the modules failed to start: ") + errorToText(m_module->error()));
    // The window may appear after the modules report their end, and being exposed is more than
    // existing: only then is it on the screen.
    if (!waitFor([this] { return window() && window()->isExposed(); }, timeoutMs))
        return failStart(QStringLiteral("the main window was not shown"));
    m_started = true;
    return true;
}

// Takes down the half-built session, so that the next start() begins afresh. Returns false so that
// start() can return the call itself.
bool ShellSession::failStart(const QString& reason)
{
    stop();
    m_error = reason;
    return false;
}

// Also serves a session that never started or failed midway, so each part is checked or reset
// harmlessly. The modules go first, because they were given the managers, the core helper and the
// tracker. The logger goes last, so that the rest of the teardown can still be logged.
void ShellSession::stop()
{
    m_started = false;
    if (m_module) {
        const int limitMs = 30000;
        const auto stopped = [this] { return !m_module->isInitializeRunning(); };
        // A stop asked for while the start still runs would be dropped.
        bool ended = QTest::qWaitFor(stopped, limitMs);
        // The start and the stop each get the full limit, so this may block for up to 60 seconds.
        if (ended) {
            m_module->initialize(false);
            ended = QTest::qWaitFor(stopped, limitMs);
        }
        // abandonModules() has taken the members away and given up the claim, so none of the steps
        // below apply.
        if (!ended) {
            abandonModules(limitMs);
            return;
        }
        // As vlt does at its end: what the stopped modules released in the
        // worker threads goes before the modules themselves.
        flushWorkerThreadsDeferredDeletes({processParts().networkThread, processParts().miscThread});
        m_module.reset();
    }
    m_delayedShutdown.reset();
    m_autoShutdown.reset();
    m_coreHelper.reset();
    m_tasksTracker.reset();
    // The next session opens the same database connections, so nothing of
    // this one may wait for a later loop pass. A worker thread that held up
    // an earlier stop may never come to it.
    if (!s_abandoned)
        flushWorkerThreadsDeferredDeletes({processParts().networkThread, processParts().miscThread});
    if (m_logger) {
        m_logger->stop();
        m_logger.reset();
    }
    if (s_running == this)
        s_running = nullptr;
}

// Gives up on modules that do not stop: reports what is still running, leaks whatever they may use
// and fails the current test. The report is made first, because logTail() needs m_coreHelper and
// the task list needs m_tasksTracker, and both are moved away below.
void ShellSession::abandonModules(int limitMs)
{
    QStringList running;
    if (m_tasksTracker) {
        m_tasksTracker->root()->forEach([&running](const QtTasksSpeedsTracker::TaskNode& node) {
            // An end time of 0 marks a task that has not finished.
            if (node.value().endTime == 0 && !node.value().name.isEmpty())
                running.append(node.value().name);
        });
    }
    // The last two texts go in through one arg() call, so that a "%3" inside a task name is not
    // taken for a placeholder.
    const QString text = QStringLiteral("the modules did not stop within %1 ms; still running: %2; the log ends:\n%3")
                             .arg(limitMs)
                             .arg(running.join(QStringLiteral(", ")), logTail(60));
    qWarning().noquote() << text;
    qWarning().noquote() << testThreadsStacks(QCoreApplication::applicationPid());
    // Their worker threads may still be inside them: destroyed from here they
    // would be freed under a running thread. The process ends with them.
    s_abandoned = true;
    (void)m_module.release();
    (void)new QSharedPointer<CommonAppCoreHelper>(std::move(m_coreHelper));
    (void)new QSharedPointer<QtTasksSpeedsTracker>(std::move(m_tasksTracker));
    (void)new QSharedPointer<QtAppDelayedShutdownManager>(std::move(m_delayedShutdown));
    (void)new QSharedPointer<QtAppAutoShutdownManager>(std::move(m_autoShutdown));
    (void)m_logger.release();
    if (s_running == this)
        s_running = nullptr;
    // Outside a test function there is nothing to fail, and the warnings above must do.
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
}

// Takes the file changed last. Text that ends with a line break yields an empty last piece that
// counts as a line: "a", "b" and a final break give three pieces, so logTail(2) returns "b" and
// the break.
QString ShellSession::logTail(int lines) const
{
    if (!m_coreHelper)
        return QString();
    // One folder a day below the logs folder.
    const QDir logs = m_coreHelper->config()->logsDir();
    QFileInfo newest;
    QDirIterator it(logs.absolutePath(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The first file is taken because newest does not exist yet.
        if (!newest.exists() || info.lastModified() > newest.lastModified())
            newest = info;
    }
    QFile file(newest.absoluteFilePath());
    if (!newest.exists() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log in %1)").arg(logs.absolutePath());
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return all.mid(qMax(0, int(all.size()) - lines)).join(QLatin1Char('\n'));
}

// The caller owns the menu, and null comes with a warning that carries the component's errors. The
// ids are set as initial properties, so the menu's bindings see them from the beginning. Needs a
// session whose window exists.
std::unique_ptr<QObject> ShellSession::makeContextMenu(const QVariantList& ids) const
{
    QQmlComponent component(engine(),
                            QUrl(QStringLiteral("qrc:/qml_ui/desktop/DownloadsList/DownloadsItemContextMenu.qml")));
    std::unique_ptr<QObject> menu(
        component.createWithInitialProperties({{QStringLiteral("ids"), ids}}, qmlContext(window())));
    if (!menu)
        qWarning("%s", qPrintable(component.errorString()));
    return menu;
}

// Leaves out entries whose "present" property is false. The map is ordered by text and not by
// place in the menu, and of two entries with the same text the later one stays. A null menu gives
// an empty map.
QMap<QString, QObject*> ShellSession::presentMenuEntries(QObject* menu)
{
    QMap<QString, QObject*> present;
    const int count = menu ? menu->property("count").toInt() : 0;
    for (int k = 0; k < count; ++k) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, k));
        if (entry && entry->property("present").toBool())
            present.insert(entry->property("text").toString(), entry);
    }
    return present;
}

// Null until the module has made its window, so start() can poll it.
QQuickWindow* ShellSession::window() const
{
    if (!m_module || !m_module->qmlModule())
        return nullptr;
    return qobject_cast<QQuickWindow*>(m_module->qmlModule()->mainWindow());
}

// The expression runs in the context of the main window and sees the ids and properties visible
// there, so the window must exist. A failed expression is logged and yields an invalid value,
// which toBool() reads as false.
QVariant ShellSession::eval(const QString& expression) const
{
    QQuickWindow* root = window();
    QQmlExpression e(qmlContext(root), root, expression);
    const QVariant value = e.evaluate();
    if (e.hasError())
        qWarning().noquote() << "expression" << expression << e.error().toString();
    return value;
}

// The settings take effect through bindings, so the window's uiver is awaited for up to 5 seconds.
// Only the version is awaited; an empty theme leaves the current one.
bool ShellSession::setLook(int uiVersion, const QString& theme) const
{
    eval(QStringLiteral("uiSettingsTools.settings.uiVersion = %1").arg(uiVersion));
    if (!theme.isEmpty())
        eval(QStringLiteral("uiSettingsTools.settings.theme = \"%1\"").arg(theme));
    return QTest::qWaitFor([this, uiVersion] { return window()->property("uiver").toInt() == uiVersion; }, 5000);
}

bool ShellSession::showsDownloadsPage() const
{
    // The depth is tested first, so an empty stack gives false without asking for its first page.
    return eval(QStringLiteral("stackView.depth > 0 && stackView.get(0).pageName !== \"WaitingPage\"")).toBool();
}

// Lets the cases of one test share a session: it is made once, and started again if it no longer
// runs. The reference is valid even after a failed start, so the caller should check isRunning().
ShellSession& ShellSession::started(std::unique_ptr<ShellSession>& holder)
{
    if (!holder)
        holder = std::make_unique<ShellSession>();
    if (!holder->isRunning() && !holder->start())
        qWarning("the session did not start: %s", qPrintable(holder->errorText()));
    return *holder;
}

QStringList ShellSession::endCase(std::unique_ptr<ShellSession>& holder)
{
    // Gives warnings from delayed work a moment to arrive before they are read.
    QTest::qWait(50);
    const QStringList warnings = qmlWarnings();
    // A failed case may leave the shell in any state, so its session is dropped and the next
    // started() makes a new one. The warnings were copied before, and teardown adds nothing to
    // them.
    if (QTest::currentTestFailed())
        holder.reset();
    return warnings;
}

QQmlApplicationEngine* ShellSession::engine() const
{
    if (!m_module || !m_module->qmlModule())
        return nullptr;
    return m_module->qmlModule()->engine();
}

qint64 ShellSession::uiReadyAtMs() const
{
    // The frontend's module reports the end of its start straight to the
    // root module, which notes it in the tasks tracker: the exact moment,
    // where a look at the module between the chain's steps comes late.
    qint64 endNs = -1;
    if (m_tasksTracker) {
        m_tasksTracker->root()->forEach([&endNs](const QtTasksSpeedsTracker::TaskNode& node) {
            // forEach() goes on after a match, so the test for a negative endNs keeps the first
            // end found.
            if (endNs < 0 && node.value().name == QLatin1String("UiFrontend") && node.value().endTime != 0)
                endNs = node.value().endTime;
        });
    }
    // Nanoseconds cut to whole milliseconds: 2345678901 becomes 2345. -1 means that the frontend
    // has not finished or that there is no tracker.
    return endNs < 0 ? -1 : endNs / 1000000;
}

qint64 ShellSession::clockMs()
{
    return clockNs() / 1000000;
}

// The clock is monotonic and shared by all sessions, so changes of the system time do not disturb
// measured spans.
qint64 ShellSession::clockNs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
}

// Runs a real event loop and looks at the condition every millisecond. A condition that already
// holds returns at once, without handling events. A timeout of -1 never expires.
bool ShellSession::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
    // Objects released by deleteLater() during the wait are destroyed here, so that the caller
    // does not meet them again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Asked afresh, so a condition that came true just at the deadline still counts.
    return done();
}

bool ShellSession::isUiReady() const
{
    return m_module && m_module->cppQmlModule() && m_module->cppQmlModule()->app()->ready();
}

// Returns a copy made under the lock. The list covers the process and grows until
// clearQmlWarnings().
QStringList ShellSession::qmlWarnings()
{
    QMutexLocker lock(&s_warningsMutex);
    return s_warnings;
}

void ShellSession::clearQmlWarnings()
{
    QMutexLocker lock(&s_warningsMutex);
    s_warnings.clear();
}

// Returns the path of the saved picture, or an empty string when there is no window, nothing was
// grabbed or saving failed. A picture of the same name is replaced.
QString ShellSession::screenshot(QQuickWindow* window, const QString& name)
{
    if (!window)
        return QString();
    const QImage image = window->grabWindow();
    const QString path = QDir(artifactsDir()).absoluteFilePath(name + QStringLiteral(".png"));
    return !image.isNull() && image.save(path) ? path : QString();
}

QStringList ShellSession::desktopQmlFiles(const QStringList& folders)
{
    const QString prefix = QStringLiteral(":/qml_ui/desktop/");
    QStringList files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // ":/qml_ui/desktop/a/B.qml" becomes "a/B.qml", relative to the folder that
            // instantiateDesktopFile() resolves against. Files from elsewhere keep their full
            // path.
            files.append(file.startsWith(prefix) ? file.mid(prefix.size()) : file);
        }
    }
    // Sorted, so that the order does not depend on how the folders are walked.
    files.sort();
    return files;
}

// Creates the file's object inside the running shell, lets it live for a moment and destroys it.
// Returns the error text, or an empty string on success. Warnings given meanwhile do not show in
// the result; they are in qmlWarnings().
QString ShellSession::instantiateDesktopFile(const QString& desktopFile) const
{
    // Resolved, so that "../bt/..." names the shell's other folders too.
    QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/")).resolved(QUrl(desktopFile)));
    if (component.isError())
        return component.errorString();
    // Creation is split in two, so that the object has its parent before completeCreate() runs its
    // completion handlers.
    QObject* object = component.beginCreate(qmlContext(engine()->rootObjects().value(0)));
    if (!object)
        return component.errorString();
    // An item is placed in the window directly. A popup is no item but has a "parent" property,
    // which is set instead; other objects need none.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        item->setParentItem(window()->contentItem());
    else if (object->metaObject()->indexOfProperty("parent") >= 0)
        object->setProperty("parent", QVariant::fromValue(window()->contentItem()));
    component.completeCreate();
    QTest::qWait(100);
    delete object;
    // Lets deferred deletions and late warnings of the destroyed object come through before the
    // next file.
    QTest::qWait(10);
    return QString();
}

QObject* ShellSession::facadeDownloads() const
{
    if (!m_module || !m_module->cppQmlModule())
        return nullptr;
    return m_module->cppQmlModule()->app()->downloads();
}

// Returns the request's id for addBuiltDownload(), or -1 if the facade is not ready, no request
// was made or the build did not end in time.
qint64 ShellSession::buildDownload(const QUrl& url, int timeoutMs) const
{
    QObject* downloads = facadeDownloads();
    auto* requests = downloads ? downloads->property("newDownloadsRequests").value<AbstractUiNewDownloadsRequests*>()
                               : nullptr;
    auto* creator = downloads ? downloads->property("creator").value<AbstractUiDownloadBuildAndAdd*>() : nullptr;
    if (!requests || !creator)
        return -1;
    // The creator copies the request: it stays ours.
    const std::unique_ptr<AbstractUiNewDownloadsRequest> request(requests->createRequest(url, QString()));
    if (!request)
        return -1;
    const qint64 id = request->id();
    bool built = false;
    // Connected before create(), so that an early answer is not lost. Other builds may report too,
    // so the id is compared, and once true the flag stays true.
    const auto connection = QObject::connect(creator, &AbstractUiDownloadBuildAndAdd::built, creator,
                                             [&built, id](qlonglong builtId) { built = built || builtId == id; });
    creator->create(request.get());
    QTest::qWaitFor([&built] { return built; }, timeoutMs);
    // The lambda refers to the local flag, so it must not outlive this call.
    QObject::disconnect(connection);
    return built ? id : -1;
}

void ShellSession::addBuiltDownload(qint64 requestId, bool start) const
{
    QObject* downloads = facadeDownloads();
    // The creator's flag has the opposite sense, hence the negation.
    if (auto* creator = downloads ? downloads->property("creator").value<AbstractUiDownloadBuildAndAdd*>() : nullptr)
        creator->add(requestId, !start);
}

// Returns the first match. With shownOnly, hidden objects of the same name are passed over and the
// search goes on.
QObject* ShellSession::findObject(const QString& objectName, bool shownOnly)
{
    for (QObject* object : allShellObjects())
        if (object->objectName() == objectName && (!shownOnly || isShown(object)))
            return object;
    return nullptr;
}

QObject* ShellSession::findObjectOfType(const QString& typeName)
{
    // QML types made from files are named "<file name>_QMLTYPE_<n>".
    const QString prefix = typeName + QStringLiteral("_QMLTYPE_");
    // The marker is part of the prefix, so "Page" matches "Page_QMLTYPE_7" but not
    // "PageHeader_QMLTYPE_7".
    for (QObject* object : allShellObjects()) {
        const QString className = QString::fromLatin1(object->metaObject()->className());
        if (className == typeName || className.startsWith(prefix))
            return object;
    }
    return nullptr;
}

bool ShellSession::isShown(const QObject* object)
{
    if (!object)
        return false;
    // An item's visibility already includes its parents, but not its window, which is asked
    // separately.
    if (const auto* item = qobject_cast<const QQuickItem*>(object))
        return item->isVisible() && item->window() && item->window()->isVisible();
    if (const auto* window = qobject_cast<const QWindow*>(object))
        return window->isVisible();
    // A popup: shown while opened.
    const QVariant opened = object->property("opened");
    return opened.isValid() ? opened.toBool() : object->property("visible").toBool();
}

// True means that the click was sent, not that something reacted to it. Items that are hidden or
// in no window are refused.
bool ShellSession::click(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !item->isVisible() || !item->window())
        return false;
    // Where the window shows it: a layout still waiting for its polish moves
    // the item once the press has been handled, and the release then falls
    // outside it and clicks nothing. The next frame comes after the polish.
    QQuickWindow* window = item->window();
    QSignalSpy laidOut(window, &QQuickWindow::afterAnimating);
    window->update();
    // A loaded machine's software rendering may take seconds for a frame.
    (void)laidOut.wait(15000);
    // The middle of the item in window coordinates: for an item of 100 by 40 placed at 10, 20 this
    // is 60, 40.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Unlike click(), refuses a disabled item, on which a click would be sent without any effect. The
// short wait lets a change that has just enabled the item settle.
bool ShellSession::clickEnabled(QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    QTest::qWait(50);
    return click(item);
}

// Replaces the field's content: selects all, deletes and then types. Keys go to the item with
// focus, so the focus is awaited first. The text must be Latin-1, since each character is sent as
// one byte.
bool ShellSession::typeInto(QQuickItem* field, const QString& text)
{
    if (!field)
        return false;
    field->forceActiveFocus();
    if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); }, 5000))
        return false;
    QTest::keyClick(field->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->window(), Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(field->window(), c.toLatin1());
    return true;
}

// Only the first object of that name is considered: if it is hidden the result is null, even if a
// visible one follows. visibleItemBelow() skips hidden branches instead.
QQuickItem* ShellSession::shownItemIn(QObject* root, const QString& name)
{
    auto* item = qobject_cast<QQuickItem*>(findIn(root, name));
    return item && item->isVisible() ? item : nullptr;
}

QList<QQuickItem*> ShellSession::itemsWithText(const QString& text, bool exact)
{
    QList<QQuickItem*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        // The root item holds the content and the overlay with the popups.
        QQuickItem* root = quick->contentItem();
        while (root && root->parentItem())
            root = root->parentItem();
        collectItems(root, text, exact, found);
    }
    return found;
}

QList<QQuickItem*> ShellSession::itemsWithTextIn(QQuickItem* root, const QString& text, bool exact)
{
    QList<QQuickItem*> found;
    collectItems(root, text, exact, found);
    return found;
}

// Each look walks all windows afresh, so items made during the wait are found.
bool ShellSession::waitForText(const QString& text, int timeoutMs, bool exact)
{
    return QTest::qWaitFor([&] { return !itemsWithText(text, exact).isEmpty(); }, timeoutMs);
}

QStringList ShellSession::qmlWarningsNaming(const QStringList& parts)
{
    QStringList result;
    for (const QString& warning : qmlWarnings()) {
        for (const QString& part : parts) {
            if (warning.contains(part)) {
                result.append(warning);
                // A warning that matches several parts is listed once.
                break;
            }
        }
    }
    return result;
}

QString ShellSession::qmlWarningsText()
{
    return qmlWarnings().join(QLatin1Char('\n'));
}

// Null without an engine. Otherwise this is the same instance that the QML code sees as App.
QObject* ShellSession::appFacade() const
{
    QQmlEngine* qml = engine();
    return qml ? qml->singletonInstance<QObject*>(qmlTypeId("org.veltrane.vlt", 1, 0, "App")) : nullptr;
}

AbstractUiDownloadsModel* ShellSession::downloadsModel() const
{
    QObject* downloads = facadeDownloads();
    // value() gives null if the property is absent or holds another type.
    return downloads ? downloads->property("model").value<AbstractUiDownloadsModel*>() : nullptr;
}

// Searches depth first and returns the first match. A hidden item hides its whole branch, so the
// item found is itself visible.
QQuickItem* ShellSession::visibleItemBelow(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleItemBelow(child, name))
            return found;
    return nullptr;
}

QQuickItem* ShellSession::visibleItemNamed(const QString& name)
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            if (QQuickItem* found = visibleItemBelow(quick->contentItem(), name))
                return found;
    return nullptr;
}

// Follows both trees, visual children first, because an item's visual parent and its QObject
// parent may differ, and popups are found only among QObject children. Visibility plays no part,
// and root itself can be the match.
QObject* ShellSession::findIn(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findIn(child, name))
                return found;
    for (QObject* child : root->children())
        if (QObject* found = findIn(child, name))
            return found;
    return nullptr;
}
