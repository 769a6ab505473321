// scriptparse PLUGIN_FOLDER PAGE_URL SCRIPT...: prints the parse's answer
// JSON and exits 0, or prints the error record and exits 1.
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "qt/network/networkaccesschief.h"
#include "qt/process/qtprocesssandboxmanager.h"
#include "qtmsjsenginehost.h"
#include "qtmsjsenginemanager.h"
#include "qtmsjsparsercodeprovider.h"

#include <QCoreApplication>
#include <QDir>
#include <QRecursiveMutex>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

// Brings up the downloads modules, hands their factory to a script engine manager, and lets
// callbacks carry the rest: the acquired engine starts the parse, the parse's end prints and quits
// the event loop. Wrong usage exits with 2, before anything is created.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts, so four means a folder, a URL and at least one script.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: scriptparse PLUGIN_FOLDER PAGE_URL SCRIPT...\n");
        return 2;
    }
    registerAbstractErrorMetaType();
    const QString pluginFolder = QDir(args.at(1)).absolutePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/scriptparse";
    QDir().mkpath(data);

    auto db = QSharedPointer<SqlDatabaseManager>::create(data + "/db.sqlite", "scriptparse",
                                                         QSharedPointer<QRecursiveMutex>::create());
    db->openDatabase();
    auto chief = QSharedPointer<NetworkAccessChief>::create();
    auto modules = std::make_unique<AbstractDownloadsModules>(
        db, chief, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr, QWeakPointer<QtFfmpegManager>(),
        nullptr, nullptr, nullptr, nullptr,
        QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(app.applicationDirPath()), nullptr, nullptr,
        nullptr, nullptr, nullptr, QWeakPointer<QtCloneableObject>());
    modules->initialize(true);
    // The modules start asynchronously and app.exec() has not begun, so events are pumped by hand
    // until they are done.
    while (modules->isInitializeRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (modules->initFailed(true) || !modules->simpleFactory()) {
        std::fprintf(stderr, "the downloads modules did not start\n");
        return 1;
    }
    auto factory = modules->simpleFactory().staticCast<AbstractDownloadsSimpleFactory>();
    auto python = QSharedPointer<QtPythonManager>::create(QString(), QStringList{"python3"},
                                                          QSharedPointer<QtProcessSandboxManager>::create("scriptparse"));
    python->isPythonInstalled(true);

    QList<QUrl> urls;
    for (int i = 3; i < args.size(); ++i)
        urls << QUrl::fromLocalFile(pluginFolder + "/" + args.at(i));
    auto provider = QSharedPointer<QtMsJsParserCodeProvider>::create(urls, factory);
    QtMsJsEngineManager manager(3, 6, provider, chief, factory, {}, python, {}, {}, {}, {}, pluginFolder, {}, false,
                                "[Plugin scriptparse]: ", data + "/tmp");
    // Stays at failure unless a parse ends without error.
    int exitCode = 1;
    QSharedPointer<QtMsJsEngineHost> engine;
    QTextStream out(stdout);
    auto fail = [&](const AbstractError& error) {
        out << errorToText(error) << Qt::endl;
        exitCode = 1;
        app.quit();
    };
    // Queued, so the handler runs from the event loop and not inside the manager's emit; the
    // arguments are copied, which needs their types known to Qt's meta type system.
    QObject::connect(&manager, &QtMsJsEngineManager::jsEngine, &app,
                     [&](QSharedPointer<QtMsJsEngineHost> e, AbstractError error) {
        if (!e) {
            fail(error);
            return;
        }
        // Keeps a reference after this handler returns, since the answer arrives later.
        engine = e;
        QObject::connect(engine.data(), &QtMsJsEngineHost::parseMsPageFinished, &app,
                         [&](int, QString json, QString, AbstractError parseError, bool) {
            if (parseError.isError()) {
                fail(parseError);
                return;
            }
            out << json << Qt::endl;
            exitCode = 0;
            app.quit();
        });
        // Called only after the finish handler is connected, so even an immediate answer is
        // caught.
        engine->parseMsPage(engine->nextParseRequestId(), false, args.at(2), {}, -1, QString(), false);
    }, Qt::QueuedConnection);
    // Deferred until the loop runs: a quit() before app.exec() would have no effect.
    QTimer::singleShot(0, &manager, &QtMsJsEngineManager::acquireJsEngine);
    // One limit of 60 seconds covers both getting the engine and parsing.
    QTimer::singleShot(60000, &app, [&] { fail(genericError(1, "scriptparse,timeout")); });
    app.exec();
    // The engine is let go while the modules still run; their shutdown is asynchronous too and is
    // pumped the same way.
    engine.reset();
    modules->initialize(false);
    while (modules->isInitializeRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return exitCode;
}
