/*
 * Drives the QML shell the way a user would, with key presses, clicks and menu entries, and checks
 * the outcome in the visible items, the downloads model and the files on disk. ShellSession hosts
 * the running shell and finds its objects, while WwwTestServer supplies the downloads. The first
 * two tests share one session; the later ones stop it and start their own, with settings written
 * before the start. Results arrive through the event loop, so checks poll with a timeout instead
 * of reading once. QML warnings are collected per process and cleared before a test row, and a row
 * that left a warning fails.
 */
#include <QCryptographicHash>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlExpression>
#include <QQmlContext>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "appmodule/appmodule.h"
#include "cppqmlapp.h"
#include "cppqmlmodule.h"
#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// The folders whose every file must load over the real facade; a run can
// name others in VLT_QML_FOLDERS (separated by ':').
const QStringList DefaultShellFolders = {
    QStringLiteral(":/qml_ui/desktop/BaseElements"), QStringLiteral(":/qml_ui/desktop/Pages"),
    QStringLiteral(":/qml_ui/desktop/DownloadsList"), QStringLiteral(":/qml_ui/desktop/Tools"),
    QStringLiteral(":/qml_ui/desktop/Dialogs"), QStringLiteral(":/qml_ui/common")};

// An unset variable and an empty one look the same here, so both give the default folders.
QStringList shellFolders()
{
    const QString named = qEnvironmentVariable("VLT_QML_FOLDERS");
    return named.isEmpty() ? DefaultShellFolders : named.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// True as soon as one file of that name exists at any depth under the resource root. The tests use
// it to skip when the part of the shell they need is not built in. The name goes in as a name
// filter, so wildcard characters in it would act as a pattern.
bool shellHasFile(const QString& name)
{
    QDirIterator it(QStringLiteral(":/qml_ui"), {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

// main.qml is the shell's own window, not the stand-in it replaces.
bool isShellWindow(const ShellSession& session)
{
    // value(0) gives null for an empty list, so a session without an engine or without a loaded
    // root object answers false instead of crashing. The name compared is the QML id that the root
    // has in its own context, not its objectName.
    QObject* root = session.engine() ? session.engine()->rootObjects().value(0) : nullptr;
    return root && qmlContext(root)->nameForObject(root) == QLatin1String("appWindow");
}

QString warningsText(const QStringList& warnings)
{
    return warnings.join(QLatin1Char('\n'));
}

// Served bytes that no two runs share by chance.
QByteArray servedBytes(int size)
{
    // The bytes depend on the index alone, so one size gives the same content on each call and a
    // shorter result is the start of a longer one. Index 1 gives 131, index 2 gives 262 & 0xff =
    // 6, and index 7 gives (917 + 1) & 0xff = 150. The i / 7 term keeps the pattern from repeating
    // after 256 bytes, which would hide a block written at the wrong offset. The product fits an
    // int up to about 16 million bytes.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 7) & 0xff);
    return data;
}

// Gives the digest as lowercase hex, or an empty array when the file cannot be opened. A caller
// that polls can therefore treat a file that is not there yet as a plain mismatch and try again.
QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Waits for the dialog named `objectName` to show.
QObject* waitForDialog(const QString& objectName, int timeoutMs = 15000)
{
    // The lambda stores the found object as it tests it, so the last lookup is also the result:
    // null means that the time ran out. Events are processed between lookups, which lets the
    // dialog open meanwhile.
    QObject* dialog = nullptr;
    QTest::qWaitFor([&] { return (dialog = ShellSession::findObject(objectName)) != nullptr; }, timeoutMs);
    return dialog;
}

// The visible list view that shows the most rows.
QQuickItem* downloadsListIn(QQuickItem* item, QQuickItem* best)
{
    // An invisible item ends the search of its whole branch. The best list so far is passed down
    // and back up through the recursion, and only a strictly larger count replaces it: of two
    // lists with 3 rows the first one met wins, and a list with 0 rows is not chosen even when
    // there is no other. The type is matched by class name because QQuickListView is a private Qt
    // class.
    if (!item || !item->isVisible())
        return best;
    if (item->inherits("QQuickListView")
        && item->property("count").toInt() > (best ? best->property("count").toInt() : 0))
        best = item;
    for (QQuickItem* child : item->childItems())
        best = downloadsListIn(child, best);
    return best;
}

// Null when no visible list has a row, which is the normal state before the first download is
// added, so callers must check.
QQuickItem* downloadsList(QQuickWindow* window)
{
    return downloadsListIn(window->contentItem(), nullptr);
}

// The main window active, so that keys reach its focus item.
bool activate(QQuickWindow* window)
{
    // Activation is a request to the window system and completes later; keys sent before that
    // could miss the focus item.
    window->requestActivate();
    return QTest::qWaitForWindowActive(window, 5000);
}

} // namespace

// vlt's module chain in this process with its main window on an X display
// (xvfb-run): the QML shell over the real facade, engine and web module.
class TestQmlShell : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order declared here. initTestCase() and cleanupTestCase() run
    // once around them, init() runs before each test row, and a slot ending in _data fills the
    // table for the slot of the same name. The tests on the shared session come first, so it need
    // not be started again after a test that stops it.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void startsWithoutWarnings();
    void shellFilesLoad_data();
    void shellFilesLoad();
    void windowState_data();
    void windowState();
    void createDownloadFlow_data();
    void createDownloadFlow();
    void requestQueue_data();
    void requestQueue();
    void shiftDownChecksRange();
    void titleFilterWithoutMatch();
    void contextMenuOfAFinishedDownload();

private:
    // One session for the tests that need no data of their own.
    ShellSession& sharedSession();
    // A session of its own (the shared one stopped) with these interface settings.
    bool startOwnSession(ShellSession& session, const QVariantMap& ini = {});
    // The rows the list tests work on: `count` stopped downloads of the server.
    bool addStoppedDownloads(ShellSession& session, WwwTestServer& server, int count);

    // Made on the first call of sharedSession(). Tests with a session of their own stop it but
    // keep the object, and sharedSession() starts it again if it is asked for later.
    std::unique_ptr<ShellSession> m_shared;
};

void TestQmlShell::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
}

void TestQmlShell::cleanupTestCase()
{
    // The session has to be gone before the process-wide part it ran on is ended, so the order of
    // these two lines matters.
    m_shared.reset();
    ShellSession::endProcess();
}

void TestQmlShell::init()
{
    // Runs before each data row too, so a warning counts against the row that caused it and not
    // against the ones after it.
    ShellSession::clearQmlWarnings();
}

// Returns a reference even when the start failed. Callers must check isRunning() before they use
// the window or the engine, and can then report errorText() as their own failure. A session that
// was stopped, or that failed before, gets a new start attempt here.
ShellSession& TestQmlShell::sharedSession()
{
    if (!m_shared)
        m_shared = std::make_unique<ShellSession>();
    if (!m_shared->isRunning() && !m_shared->start())
        qWarning("the shared session did not start: %s", qPrintable(m_shared->errorText()));
    return *m_shared;
}

void TestQmlShell::startsWithoutWarnings()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    QVERIFY(window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    // Two frames: the first page has replaced the waiting page.
    QTest::qWait(200);
    const QString shot = ShellSession::screenshot(window, QStringLiteral("harness-start"));
    QVERIFY2(!shot.isEmpty(), "the window could not be grabbed");
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
    // The skip comes after the visibility, readiness and warning checks, so those hold for
    // whichever main window is loaded; just the id check depends on the shell's own window.
    if (!shellHasFile(QStringLiteral("WaitingPage.qml")))
        QSKIP("the shell's main window has not landed; its id is not checked");
    QVERIFY2(isShellWindow(session), "the main window is not `appWindow`");
}

void TestQmlShell::shellFilesLoad_data()
{
    // Makes one row per .qml file, named by its path below the root: ":/qml_ui/common/A.qml"
    // becomes "common/A.qml". Subfolders are included, so a folder listed together with its parent
    // would give its files two rows.
    QTest::addColumn<QString>("path");
    int rows = 0;
    for (const QString& folder : shellFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // The directory iterator promises no order; sorting keeps the rows in the same order from
        // run to run within a folder.
        files.sort();
        for (const QString& file : files) {
            QTest::newRow(qPrintable(file.mid(QStringLiteral(":/qml_ui/").size()))) << file;
            ++rows;
        }
    }
    // The empty path is a marker that shellFilesLoad() turns into a skip naming the folders
    // searched.
    if (rows == 0)
        QTest::newRow("no files yet") << QString();
}

void TestQmlShell::shellFilesLoad()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no .qml file under %1 yet").arg(shellFolders().join(QStringLiteral(", ")))));
    // The leading ":" makes QFile read from the compiled-in resources. The same path with "qrc" in
    // front becomes the URL for the component further down: ":/qml_ui/common/A.qml" turns into
    // "qrc:/qml_ui/common/A.qml".
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // A plain text search over the whole file, so the words also count inside a comment. A
    // singleton type cannot be created through a component as the other files are.
    if (source.readAll().contains("pragma Singleton"))
        QSKIP("a singleton: its module makes it");

    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    QObject* root = session.engine()->rootObjects().value(0);
    QVERIFY(root);
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet: the files that use `appWindow` cannot load over it");
    // In the main window's context, as the window's own loaders make them:
    // `appWindow` and the window's other ids resolve.
    QQmlComponent component(session.engine(), QUrl(QStringLiteral("qrc") + path));
    // A component may still be loading after its constructor returns; isError() says something
    // final only once loading is over.
    QTRY_VERIFY(!component.isLoading());
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    // Creation is split in two so that the object gets its parent before completeCreate() runs the
    // Component.onCompleted handlers. With a plain create(), code that reads `parent` there would
    // find null and could raise warnings that real use does not.
    QObject* object = component.beginCreate(qmlContext(root));
    QVERIFY2(object, qPrintable(component.errorString()));
    // Items are attached through the item tree. Types that are not items but have a `parent`
    // property, such as popups, get the content item through that property, and an object with
    // neither stays without a parent.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        item->setParentItem(window->contentItem());
    else if (object->metaObject()->indexOfProperty("parent") >= 0)
        object->setProperty("parent", QVariant::fromValue(window->contentItem()));
    component.completeCreate();
    // Gives timers, loaders and delayed bindings time to run, so that their warnings are in the
    // list before it is read.
    QTest::qWait(100);
    // The caller owns what beginCreate() returns. The short wait after the delete lets warnings
    // caused by the teardown come in as well.
    delete object;
    QTest::qWait(10);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

void TestQmlShell::windowState_data()
{
    QTest::addColumn<bool>("sameDesktop");
    QTest::newRow("saved maximized on this desktop") << true;
    QTest::newRow("saved on another desktop size") << false;
}

void TestQmlShell::windowState()
{
    QFETCH(bool, sameDesktop);
    if (!shellHasFile(QStringLiteral("WindowStateSaver.qml")))
        QSKIP("the window-state saver has not landed in the shell");
    // The running shared session is stopped first so that two sessions are not active in this
    // process at once.
    if (m_shared)
        m_shared->stop();
    ShellSession session;
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    const int otherWidth = desktop.width() + 640;
    // Must be written before start(), since the window restores its state while it loads. Both
    // rows save the same maximized 700x480 window; they differ in the desktop width alone. On a
    // 1280 pixel wide desktop the second row saves 1280 + 640 = 1920, which does not match the
    // real one.
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("appWindow/x"), 40},
                                 {QStringLiteral("appWindow/y"), 30},
                                 {QStringLiteral("appWindow/width"), 700},
                                 {QStringLiteral("appWindow/height"), 480},
                                 {QStringLiteral("appWindow/visibility"), int(QWindow::Maximized)},
                                 {QStringLiteral("appWindow/desktopAvailableWidth"),
                                  sameDesktop ? desktop.width() : otherWidth},
                                 {QStringLiteral("appWindow/desktopAvailableHeight"), desktop.height()}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet: nothing saves or restores its state");
    QQuickWindow* window = session.window();
    if (sameDesktop) {
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
    } else {
        // A fixed wait, because a retrying check would pass at once, before a late change to
        // maximized could show itself.
        QTest::qWait(200);
        QCOMPARE(window->visibility(), QWindow::Windowed);
        // Not the saved 700x480: with another desktop width the saved geometry is dropped and the
        // window opens at its default size.
        QCOMPARE(window->size(), QSize(910, 610));
    }
    ShellSession::screenshot(window, sameDesktop ? QStringLiteral("window-state-maximized")
                                                 : QStringLiteral("window-state-other-desktop"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

// The settings have to be in the ini file before start(), so they are written between construction
// and start. False means that the session did not start or that its interface was not ready within
// 30 seconds; callers must not go on in that case.
bool TestQmlShell::startOwnSession(ShellSession& session, const QVariantMap& ini)
{
    if (m_shared)
        m_shared->stop();
    if (!ini.isEmpty())
        ShellSession::writeIni(session.iniPath(), ini);
    if (!session.start()) {
        qWarning("the session did not start: %s", qPrintable(session.errorText()));
        return false;
    }
    return QTest::qWaitFor([&] { return session.isUiReady(); }, 30000);
}

// With a count of 6 it serves "/row-0.bin" to "/row-5.bin" with 1000 to 1005 bytes and waits until
// the model has 6 rows more than before. The names start from 0 on each call, so a second call
// with the same server would add the same URLs again. A count of 0 adds nothing and just confirms
// that the model exists. After a failure, downloads added earlier in the loop stay.
bool TestQmlShell::addStoppedDownloads(ShellSession& session, WwwTestServer& server, int count)
{
    AbstractUiDownloadsModel* model = session.downloadsModel();
    if (!model)
        return false;
    const int before = model->rowCount();
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/row-" + QByteArray::number(i) + ".bin";
        server.serveFile(path, servedBytes(1000 + i));
        const qint64 id = session.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
        if (id < 0)
            return false;
        session.addBuiltDownload(id, false);
    }
    return QTest::qWaitFor([&] { return model->rowCount() == before + count; }, 15000);
}

void TestQmlShell::createDownloadFlow_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << "light";
    QTest::newRow("v1 dark") << 1 << "dark";
    QTest::newRow("v2 light") << 2 << "light";
    QTest::newRow("v2 dark") << 2 << "dark";
}

// The standard New key, a loopback URL and Return: "Add download", then
// "New download" with the served name and size; OK adds a row that runs to
// its finished text with the served bytes on disk.
void TestQmlShell::createDownloadFlow()
{
    QFETCH(int, version);
    QFETCH(QString, theme);
    if (!shellHasFile(QStringLiteral("BuildDownloadDialog.qml")) || !shellHasFile(QStringLiteral("DownloadsListView.qml")))
        QSKIP("the create-download dialogs or the downloads list have not landed in the shell");
    const QString shot = QStringLiteral("flow-v%1-%2-").arg(version).arg(theme);
    // Declared before the session, and so destroyed after it: the server is still there while the
    // session goes down. The other tests with a server keep this order.
    WwwTestServer server;
    // 307217 bytes, deliberately not a multiple of 1024.
    const QByteArray served = servedBytes(300 * 1024 + 17);
    server.serveFile("/served-file.bin", served);
    ShellSession session;
    QVERIFY(startOwnSession(session, {{QStringLiteral("uiVersion"), version}, {QStringLiteral("theme"), theme}}));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet");
    QQuickWindow* window = session.window();
    QVERIFY(activate(window));
    QTest::qWait(300);
    ShellSession::screenshot(window, shot + QStringLiteral("1-empty-list"));

    // The key comes from the platform's standard binding, Ctrl+N on most desktops, and is split
    // into key and modifiers because keyClick() takes them apart.
    const QKeyCombination newKey = QKeySequence(QKeySequence::New)[0];
    QTest::keyClick(window, newKey.key(), newKey.keyboardModifiers());
    QVERIFY2(waitForDialog(QStringLiteral("BuildDownloadDialog")), "New gave no \"Add download\"");
    QVERIFY(ShellSession::waitForText(QStringLiteral("Add download")));
    // The characters go to the window, not to a given field, so the dialog must have put the focus
    // in its URL field by itself. This wait also makes sure that the field exists before it is
    // dereferenced below.
    QTRY_VERIFY(ShellSession::findObject(QStringLiteral("urlField")));
    const QString url = QString::fromLatin1(server.url("/served-file.bin"));
    for (const QChar c : url)
        QTest::keyClick(window, c.toLatin1());
    // Return may be sent only once the whole URL has arrived, or a shortened address would be
    // submitted.
    QTRY_COMPARE(ShellSession::findObject(QStringLiteral("urlField"))->property("text").toString(), url);
    ShellSession::screenshot(window, shot + QStringLiteral("2-add-download"));
    QTest::keyClick(window, Qt::Key_Return);

    QVERIFY2(waitForDialog(QStringLiteral("TuneAndAddDownloadDialog")), "Return gave no \"New download\"");
    QVERIFY(ShellSession::waitForText(QStringLiteral("New download")));
    QTRY_COMPARE(ShellSession::findObject(QStringLiteral("fileNameField"))->property("text").toString(),
                 QStringLiteral("served-file.bin"));
    // The expected text comes from the application's own formatter, so the check does not depend
    // on its units or rounding.
    const QString sizeText = session.module()->cppQmlModule()->app()->bytesAsText(served.size());
    QTRY_VERIFY2(ShellSession::findObject(QStringLiteral("sizeText"))->property("text").toString().contains(sizeText),
                 qPrintable(sizeText));
    // Read while the dialog is still open, as OK closes it; the finished file is looked up in this
    // folder at the end.
    const QString folder = ShellSession::findObject(QStringLiteral("folderField"))->property("text").toString();
    ShellSession::screenshot(window, shot + QStringLiteral("3-new-download"));
    // The dialog can hold more than one object named okButton, so the last one that is shown is
    // taken. findChildren() follows QObject ownership, which need not include a button that is in
    // the dialog just visually; the global lookup covers that case.
    QObject* dialog = ShellSession::findObject(QStringLiteral("TuneAndAddDownloadDialog"));
    QObject* ok = nullptr;
    for (QObject* child : dialog->findChildren<QObject*>(QStringLiteral("okButton")))
        if (ShellSession::isShown(child))
            ok = child;
    if (!ok)
        ok = ShellSession::findObject(QStringLiteral("okButton"));
    QVERIFY(ShellSession::click(ok));

    AbstractUiDownloadsModel* model = session.downloadsModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 15000);
    // In the row itself (the filters bar says "Completed (1)" too). Version 1
    // shows "Complete" for two seconds as the download finishes, version 2
    // "Completed" from then on.
    const QString finishedText = version == 1 ? QStringLiteral("Complete") : QStringLiteral("Completed");
    // The outcome is kept in a variable instead of being verified at once, so that a screenshot is
    // taken on failure too.
    const bool completed = QTest::qWaitFor([window, &finishedText] {
        QQuickItem* list = downloadsList(window);
        return list && !ShellSession::itemsWithTextIn(list, finishedText).isEmpty();
    }, 30000);
    ShellSession::screenshot(window, shot + (completed ? QStringLiteral("4-completed") : QStringLiteral("4-not-completed")));
    QVERIFY2(completed, qPrintable(QStringLiteral("the finished row does not show \"%1\"").arg(finishedText)));
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral("served-file.bin"));
    // Compares content, not just size. It polls because the row's text may change before the file
    // is complete under its final name; until then fileSha256() gives an empty or different value.
    QTRY_COMPARE_WITH_TIMEOUT(fileSha256(file), QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex(),
                              30000);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

void TestQmlShell::requestQueue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("same URL twice") << "duplicate";
    QTest::newRow("401 before a queued new download") << "authentication";
}

// Requests through the real queue: a second add of one URL asks "The
// download already exists"; a 401 asks "Authentication required" and holds
// back a new-download request that came meanwhile.
void TestQmlShell::requestQueue()
{
    QFETCH(QString, kind);
    if (!shellHasFile(QStringLiteral("MergeDownloadsDialog.qml")) || !shellHasFile(QStringLiteral("AuthenticationDialog.qml")))
        QSKIP("the question dialogs have not landed in the shell");
    WwwTestServer server;
    server.serveFile("/twice.bin", servedBytes(2048));
    server.serveFile("/later.bin", servedBytes(1024));
    // The WWW-Authenticate header carries the Basic challenge that goes with a 401, so the client
    // has a scheme and a realm to ask for.
    server.route("/locked.bin", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.status = 401;
        response.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
        response.body = "locked";
        return response;
    });
    ShellSession session;
    QVERIFY(startOwnSession(session));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet");
    QQuickWindow* window = session.window();
    QVERIFY(activate(window));

    if (kind == QLatin1String("duplicate")) {
        const QUrl url(QString::fromLatin1(server.url("/twice.bin")));
        // Adds no download; it fails here if the session has no model, before the model is
        // dereferenced below.
        QVERIFY(addStoppedDownloads(session, server, 0));
        // The first copy goes in directly, without dialogs, and its row is awaited. The second
        // request then surely meets an existing download.
        const qint64 first = session.buildDownload(url);
        QVERIFY(first >= 0);
        session.addBuiltDownload(first, false);
        QTRY_COMPARE(session.downloadsModel()->rowCount(), 1);
        session.module()->createDownload(url);
        // The second one is built in the dialogs; its add meets the first.
        QObject* tune = nullptr;
        QObject* merge = nullptr;
        // Each poll moves the dialogs one step on: Return while "Add download" is open, then OK
        // once the tune dialog is there, until the merge question appears. `tune` is looked up
        // after the Return check, so that check sees the value from the poll before. Once `merge`
        // is found nothing more is pressed, which leaves the question open for the checks below.
        // The wait's own result is ignored because `merge` tells the same.
        QTest::qWaitFor([&] {
            merge = ShellSession::findObject(QStringLiteral("MergeDownloadsDialog"));
            if (!merge && !tune && ShellSession::findObject(QStringLiteral("BuildDownloadDialog")))
                QTest::keyClick(window, Qt::Key_Return);
            tune = ShellSession::findObject(QStringLiteral("TuneAndAddDownloadDialog"));
            if (tune && !merge) {
                for (QObject* ok : tune->findChildren<QObject*>(QStringLiteral("okButton")))
                    ShellSession::click(ok);
            }
            return merge != nullptr;
        }, 20000);
        QVERIFY2(merge, "the second add of one URL asked nothing");
        QVERIFY(ShellSession::waitForText(QStringLiteral("The download already exists")));
        ShellSession::screenshot(window, QStringLiteral("queue-download-already-exists"));
    } else {
        session.module()->createDownload(QUrl(QString::fromLatin1(server.url("/locked.bin"))));
        QVERIFY2(waitForDialog(QStringLiteral("BuildDownloadDialog")), "the request opened no \"Add download\"");
        // Here the URL comes with the request instead of being typed, so the test waits for the
        // field to be filled before it confirms.
        QTRY_VERIFY(!ShellSession::findObject(QStringLiteral("urlField"))->property("text").toString().isEmpty());
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY2(waitForDialog(QStringLiteral("AuthenticationDialog")), "the 401 opened no question");
        QVERIFY(ShellSession::waitForText(QStringLiteral("Authentication required")));
        session.module()->createDownload(QUrl(QString::fromLatin1(server.url("/later.bin"))));
        // That something does not open cannot be polled for, so the queued request gets a fixed
        // half second to show up wrongly.
        QTest::qWait(500);
        QVERIFY2(!ShellSession::findObject(QStringLiteral("TuneAndAddDownloadDialog")),
                 "a queued new download opened over the authentication question");
        ShellSession::screenshot(window, QStringLiteral("queue-authentication-required"));
    }
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

// Shift+Down three times from the second row checks rows two to five.
void TestQmlShell::shiftDownChecksRange()
{
    if (!shellHasFile(QStringLiteral("DownloadsListView.qml")))
        QSKIP("the downloads list has not landed in the shell");
    WwwTestServer server;
    ShellSession session;
    QVERIFY(startOwnSession(session));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet");
    // Each added download becomes current when its addition comes back, so
    // the test picks its row only after the last one has.
    QObject* creator = session.facadeDownloads()->property("creator").value<QObject*>();
    QVERIFY(creator);
    // The spy must exist before the downloads are added, or early signals would be lost. The
    // signal is named by its string signature because the creator is known here just as a QObject;
    // isValid() catches a signature that does not match.
    QSignalSpy added(creator, SIGNAL(added(qlonglong,bool)));
    QVERIFY(added.isValid());
    QVERIFY(addStoppedDownloads(session, server, 6));
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 6, 15000);
    QQuickWindow* window = session.window();
    QVERIFY(activate(window));
    AbstractUiDownloadsModel* model = session.downloadsModel();
    // Indexes start at 0, so this is the second row. Three steps down move from index 1 to 4, and
    // both ends are checked.
    model->setCurrentDownloadId(model->idByIndex(1));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
    // Waits for the last row of the range to be checked; after that all six rows can be compared
    // at once, with rows 0 and 5 required to stay unchecked.
    QTRY_VERIFY(model->isChecked(model->idByIndex(4)));
    for (int row = 0; row < 6; ++row)
        QCOMPARE(model->isChecked(model->idByIndex(row)), row >= 1 && row <= 4);
    ShellSession::screenshot(window, QStringLiteral("list-shift-down-range"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

// A title filter that matches nothing says so with the text; "Show all" clears it.
void TestQmlShell::titleFilterWithoutMatch()
{
    if (!shellHasFile(QStringLiteral("DownloadsViewTools.qml")))
        QSKIP("the list's view tools have not landed in the shell");
    WwwTestServer server;
    ShellSession session;
    QVERIFY(startOwnSession(session));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet");
    QVERIFY(addStoppedDownloads(session, server, 3));
    QObject* viewTools = nullptr;
    // The extra parentheses mark the assignment inside the condition as intended. The object is
    // looked up again on each try until it exists.
    QTRY_VERIFY((viewTools = ShellSession::findObjectOfType(QStringLiteral("DownloadsViewTools"))));
    const QString text = QStringLiteral("nothing-is-called-this");
    // Functions declared in QML without parameter types take QVariant arguments, hence the
    // wrapping. The call returns false if no such function exists, which fails the test here and
    // not later at the missing text.
    QVERIFY(QMetaObject::invokeMethod(viewTools, "setDownloadsTitleFilter", Q_ARG(QVariant, text),
                                      Q_ARG(QVariant, true)));
    QVERIFY2(ShellSession::waitForText(QStringLiteral("No results found for \"%1\"").arg(text)),
             "no \"No results found for\" line");
    QQuickWindow* window = session.window();
    ShellSession::screenshot(window, QStringLiteral("list-no-results"));
    const QList<QQuickItem*> showAll = ShellSession::itemsWithText(QStringLiteral("Show all"), true);
    QVERIFY(!showAll.isEmpty());
    QVERIFY(ShellSession::click(showAll.first()));
    AbstractUiDownloadsModel* model = session.downloadsModel();
    // An empty and a null QString compare equal, so either form of a cleared filter passes. The
    // row count then shows that the three downloads are listed again.
    QTRY_COMPARE(model->downloadsTitleFilter(), QString());
    QTRY_COMPARE(model->rowCount(), 3);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

// The context menu of a finished one-file download offers what such a
// download allows, and its "Rename file" opens the rename dialog for it.
void TestQmlShell::contextMenuOfAFinishedDownload()
{
    WwwTestServer server;
    ShellSession session;
    QVERIFY(startOwnSession(session));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet");
    server.serveFile("/menu.bin", servedBytes(2000));
    const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url("/menu.bin"))));
    QVERIFY(request >= 0);
    // True starts the download, unlike in the list tests, because the menu is to be checked on a
    // finished one.
    session.addBuiltDownload(request, true);
    AbstractUiDownloadsModel* model = session.downloadsModel();
    QTRY_COMPARE(model->rowCount(), 1);
    const qint64 id = model->idByIndex(0);
    // Evaluated in the window's context, where `App` resolves. The strict comparison makes an
    // undefined value count as not finished, so polling can begin before the information is there.
    QQmlExpression finished(qmlContext(session.window()), session.window(),
                            QStringLiteral("App.downloads.infos.info(%1).finished === true").arg(id));
    QTRY_VERIFY_WITH_TIMEOUT(finished.evaluate().toBool(), 20000);

    // The map below holds plain pointers to this menu's entries, so the menu must stay alive until
    // the last of them is used. Being declared after the session, it is destroyed before it.
    std::unique_ptr<QObject> menu = session.makeContextMenu({id});
    QVERIFY(menu);
    const QMap<QString, QObject*> present = ShellSession::presentMenuEntries(menu.get());
    for (const char* shown : {"Open", "Show in folder", "Rename file", "Move to...", "Delete file", "Remove from list",
                              "Copy link", "Export selected downloads", "File integrity", "Change URL"})
        QVERIFY2(present.contains(QString::fromLatin1(shown)), shown);
    // Nothing to report, to schedule or to finalize on a finished download without an error.
    for (const char* hidden : {"Report problem", "Save and complete", "Show downloads"})
        QVERIFY2(!present.contains(QString::fromLatin1(hidden)), hidden);
    // Two outcomes are accepted: the entry is absent, or it is present but disabled.
    QVERIFY(!present.value(QStringLiteral("Schedule")) || !present.value(QStringLiteral("Schedule"))->property("enabled").toBool());

    // Emits the entry's signal by name, as picking it would. The pointer cannot be null, since the
    // loop above has already required "Rename file".
    QVERIFY(QMetaObject::invokeMethod(present.value(QStringLiteral("Rename file")), "triggered"));
    QVERIFY2(waitForDialog(QStringLiteral("RenameDownloadFileDialog")), "\"Rename file\" opened no dialog");
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

// This main creates no application object, so it has to come from the session code. windowState()
// asks QGuiApplication for the screen before its own session starts, so the object must exist by
// then.
QTEST_APPLESS_MAIN(TestQmlShell)
#include "tst_qmlshell.moc"
