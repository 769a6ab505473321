/*
 * Drives the toolbar, main menu and status bar QML inside a running application window and checks
 * what a user would see or cause. A test takes either the lazily started shared session or, after
 * dropping the shared one, a session of its own with prepared settings. It then builds a component
 * over the window's content, sends mouse or key events and polls properties of the facade objects
 * until they change. HTTP traffic ends at a loopback server and logind is played by a fake D-Bus
 * service. Warnings are cleared before a test function or data row runs, and most tests finish by
 * requiring that none came up.
 */
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

#include "download/abstractuidownloadinfo.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "shellsession.h"
#include "testdbusservice.h"
#include "testrequiredtools.h"

namespace {

// The paths carry the ":/" resource prefix that QDirIterator needs. toolbarWarnings() puts "qrc"
// in front of the same strings, so a folder added here is both loaded by filesLoad and watched for
// warnings.
const QStringList ToolbarFolders = {QStringLiteral(":/qml_ui/desktop/MainToolbar"),
                                    QStringLiteral(":/qml_ui/desktop/MainMenu"),
                                    QStringLiteral(":/qml_ui/desktop/StatusBar")};

// The warnings that name one of our files; the list's rows are another's.
QStringList toolbarWarnings()
{
    // Prefixing turns ":/qml_ui/desktop/MainMenu" into "qrc:/qml_ui/desktop/MainMenu", the URL
    // form in which QML names its source files.
    QStringList files;
    for (const QString& folder : ToolbarFolders)
        files.append(QStringLiteral("qrc") + folder);
    return ShellSession::qmlWarningsNaming(files);
}

// An HTTP server on the loopback that answers every request with four bytes
// and keeps its request line ("GET /path?query").
class LoopbackRecorder : public QObject
{
public:
    LoopbackRecorder()
    {
        // No port is given, so the system picks a free one and parallel runs do not collide; url()
        // reads the chosen port back. A failed listen is not reported here, so a test that depends
        // on it checks isListening().
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes sockets until none is left.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The socket is also the context object, so this handler is disconnected when the
                // socket is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces. They are gathered per socket, and nothing is
                    // answered until the blank line that ends the headers has come in.
                    buffers[socket] += socket->readAll();
                    if (!buffers[socket].contains("\r\n\r\n"))
                        return;
                    // "GET /a?b=1 HTTP/1.1" splits into three parts, of which the first two are
                    // kept as "GET /a?b=1". value() yields an empty string for a missing part, so
                    // a malformed line does not index out of range.
                    const QList<QByteArray> requestLine = buffers[socket].left(buffers[socket].indexOf("\r\n")).split(' ');
                    targets.append(requestLine.value(0) + ' ' + requestLine.value(1));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: 4\r\nConnection: close\r\n\r\n");
                    // A HEAD reply must have no body, yet it still announces the length of 4 that
                    // a GET would deliver.
                    if (requestLine.value(0) != "HEAD")
                        socket->write("data");
                    // The socket closes after the pending bytes are written, which matches the
                    // "Connection: close" header.
                    socket->disconnectFromHost();
                });
                // Dropping the buffer here keeps a later socket at the same address from
                // inheriting old bytes. The socket is the sender of this signal, so it is deleted
                // later from the event loop and not inside its own handler.
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    // Bytes received so far for each open connection; the entry goes away on disconnect.
    QHash<QTcpSocket*, QByteArray> buffers;
    // Method and target of the answered requests, in the order they were completed.
    QStringList targets;
};

// One of our components made in the main window's context, as its loaders
// make them, laid over the window's content.
QQuickItem* createOver(ShellSession& session, const QString& file, qreal y, QString* error)
{
    // The file is given relative to the desktop folder, for example "StatusBar/MainStatusBar.qml".
    // On failure the function returns null and fills error; on success the caller owns the item
    // and must destroy it before the session.
    QQmlComponent component(session.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/") + file));
    if (component.isError()) {
        *error = component.errorString();
        return nullptr;
    }
    QObject* root = session.engine()->rootObjects().value(0);
    // Creation is split in two so that parent, width and position are in place before
    // completeCreate() finishes the bindings and runs the Component.onCompleted handlers.
    QObject* object = component.beginCreate(qmlContext(root));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        *error = component.errorString();
        // Reached with null when creation failed, which delete accepts, or with an object that is
        // no QQuickItem and would otherwise leak.
        delete object;
        return nullptr;
    }
    QQuickItem* content = session.window()->contentItem();
    // This sets the visual parent and not the QObject parent, so the content item does not take
    // ownership and the callers' unique_ptr remains the owner.
    item->setParentItem(content);
    // Raises the item above siblings with a lower z, so that clicks reach it and not the window's
    // own controls beneath.
    item->setZ(50);
    // Only the width is set here. Callers that need a height take it from implicitHeight once the
    // item is complete.
    item->setWidth(content->width());
    item->setY(y);
    component.completeCreate();
    return item;
}

QQuickItem* child(QQuickItem* root, const char* objectName)
{
    // Searches the whole QObject tree below root. A null root or an unknown name gives null, so
    // callers verify the result or rely on the name being there.
    return root ? root->findChild<QQuickItem*>(QLatin1String(objectName)) : nullptr;
}

void clickItem(QQuickItem* item)
{
    // The click goes to the window in scene coordinates. An item 100 by 20 whose corner is at (10,
    // 0) is clicked at (60, 10). The item must already be in a window and have its final size, or
    // the point misses it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The part of the window that `item` covers, saved beside the harness's shots.
void saveCrop(QQuickItem* item, const QString& name)
{
    const QImage whole = item->window()->grabWindow();
    // The grabbed image is in device pixels while items are measured in logical ones. At a ratio
    // of 2, an item at y 600 with height 40 is cut from pixel row 1200 with a height of 80.
    const qreal ratio = whole.devicePixelRatio();
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels(int(rect.x() * ratio), int(rect.y() * ratio), int(rect.width() * ratio), int(rect.height() * ratio));
    whole.copy(pixels).save(QDir(ShellSession::artifactsDir()).absoluteFilePath(name + QStringLiteral(".png")));
}

QObject* objectProperty(QObject* object, const char* name)
{
    // Null passes through, so calls can be nested and a missing link anywhere in the chain shows
    // up as one null at the end. A property that holds no QObject also gives null.
    return object ? object->property(name).value<QObject*>() : nullptr;
}

} // namespace

// The toolbars, the main menu and the status bars over the real facade, on
// vlt's main window under xvfb-run.
class TestQmlShellToolbar : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once around the whole run and init before
    // each data row. The other slots run in the order declared here, and one with a _data twin
    // runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void filesLoad_data();
    void filesLoad();
    void looks_data();
    void looks();
    void menuStatistics_data();
    void menuStatistics();
    void pasteTwoUrlsMakesOneRequest();
    void checkedDownloadsSwitchTheButtons();
    void addButtonOpensTheAddDialog_data();
    void addButtonOpensTheAddDialog();
    void shutdownGroupOffersWhatLogindCan();
    void updateArrowsFollowTheUpdateTools();
    void windowClockTicksOnlyWhileRead();

private:
    // Starts the session on first use and starts it again if it is no longer running. Tests that
    // need their own session reset m_shared first, and the next caller here gets a new one.
    ShellSession& sharedSession();
    std::unique_ptr<ShellSession> m_shared;
};

void TestQmlShellToolbar::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // Under dbus-run-session the private bus stands in for the system bus, where
    // logind lives; Qt reads the address once, at the first connection.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsSet("VLT_TEST_PRIVATE_SYSTEM_BUS"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

void TestQmlShellToolbar::cleanupTestCase()
{
    // The shared session has to be gone before the process-wide teardown that follows.
    m_shared.reset();
    ShellSession::endProcess();
}

void TestQmlShellToolbar::init()
{
    // Warnings are collected statically, across sessions, so without this a row would fail for
    // what an earlier one left behind.
    ShellSession::clearQmlWarnings();
}

ShellSession& TestQmlShellToolbar::sharedSession()
{
    if (!m_shared)
        m_shared = std::make_unique<ShellSession>();
    // A failed start is only logged, because a reference has to be returned either way. Callers
    // therefore check isRunning() before they touch the window or the facade.
    if (!m_shared->isRunning() && !m_shared->start())
        qWarning("the shared session did not start: %s", qPrintable(m_shared->errorText()));
    return *m_shared;
}

void TestQmlShellToolbar::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& folder : ToolbarFolders) {
        // Rows come from the compiled-in resources, so a QML file added to one of the folders is
        // tested without a change here.
        QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next().mid(QStringLiteral(":/qml_ui/desktop/").size()));
        // Sorting keeps the row order the same from run to run.
        files.sort();
        for (const QString& file : std::as_const(files))
            QTest::newRow(qPrintable(file)) << file;
    }
}

void TestQmlShellToolbar::filesLoad()
{
    // Loads one file by itself, lets it live briefly and destroys it, expecting no warning at any
    // of these stages.
    QFETCH(QString, file);
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    QString error;
    QQmlComponent component(session.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/") + file));
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    // The root object's context makes the ids and properties of the main window visible to the
    // component, which it would not find in a bare engine context.
    QObject* object = component.beginCreate(qmlContext(session.engine()->rootObjects().value(0)));
    QVERIFY2(object, qPrintable(component.errorString()));
    // A visual item gets the window's content as its parent item. Other types that have a "parent"
    // property, as popups do, get it through that property, and objects without one are left
    // alone.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        item->setParentItem(session.window()->contentItem());
    else if (object->metaObject()->indexOfProperty("parent") >= 0)
        object->setProperty("parent", QVariant::fromValue(session.window()->contentItem()));
    component.completeCreate();
    // Gives timers and deferred bindings time to run while the object lives. The shorter wait
    // after the delete lets warnings caused by its destruction arrive before the check.
    QTest::qWait(100);
    delete object;
    QTest::qWait(10);
    // Here every warning counts, not just those that name the toolbar folders.
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellToolbar::looks_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << QStringLiteral("light");
    QTest::newRow("v1 dark") << 1 << QStringLiteral("dark");
    QTest::newRow("v2 light") << 2 << QStringLiteral("light");
    QTest::newRow("v2 dark") << 2 << QStringLiteral("dark");
}

// Screenshots of the toolbar, the open main menu and the status bar with snail
// mode on and off; the snail button switches the traffic mode and comes back.
void TestQmlShellToolbar::looks()
{
    QFETCH(int, version);
    QFETCH(QString, theme);
    // One chain at a time in this process.
    m_shared.reset();
    ShellSession session;
    // The settings are written before start() so that the session comes up with the wanted version
    // and theme.
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("uiVersion"), version}, {QStringLiteral("theme"), theme}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    QQuickWindow* window = session.window();
    window->resize(1000, 640);
    QTest::qWait(200);

    const QString toolbarFile = version == 2 ? QStringLiteral("MainToolbar/V2/MainToolbar_V2.qml")
                                             : QStringLiteral("MainToolbar/MainToolbar.qml");
    const QString statusFile = version == 2 ? QStringLiteral("StatusBar/V2/MainStatusBar_V2.qml")
                                            : QStringLiteral("StatusBar/MainStatusBar.qml");
    QString error;
    // Declared after the session so that the items are destroyed first, while the engine and
    // window they belong to still exist.
    std::unique_ptr<QQuickItem> toolbar(createOver(session, toolbarFile, 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    std::unique_ptr<QQuickItem> statusBar(createOver(session, statusFile, 0, &error));
    QVERIFY2(statusBar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    statusBar->setHeight(statusBar->implicitHeight());
    // The bar's height is known only after it was created, so it starts at 0 and is moved to the
    // bottom now. With content 640 high and a bar of 30 it lands at y 610.
    statusBar->setY(window->contentItem()->height() - statusBar->height());
    QQuickItem* addButton = child(toolbar.get(), "addDownloadButton");
    QVERIFY(addButton && addButton->isVisible());
    QTest::qWait(200);
    const QString suffix = QStringLiteral("-v%1-%2").arg(version).arg(theme);
    saveCrop(toolbar.get(), QStringLiteral("toolbar") + suffix);

    QQuickItem* menuButton = child(toolbar.get(), "mainMenuButton");
    QVERIFY(menuButton);
    QObject* menu = toolbar->property("mainMenu").value<QObject*>();
    QVERIFY(menu);
    clickItem(menuButton);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(ShellSession::waitForText(QStringLiteral("Paste urls from clipboard"), 3000, true));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Quit"), 3000, true));
    // Lets the popup settle before the picture is taken, since "opened" and the texts say nothing
    // about its final look.
    QTest::qWait(300);
    ShellSession::screenshot(window, QStringLiteral("main-menu") + suffix);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("opened").toBool());

    QObject* tum = objectProperty(objectProperty(session.appFacade(), "settings"), "tum");
    QVERIFY(tum);
    const int modeBefore = tum->property("currentMode").toInt();
    // Mode 0 is what the snail button is expected to switch to. Starting from 0 would make the
    // check after the first click pass without proving anything.
    QVERIFY(modeBefore != 0);
    saveCrop(statusBar.get(), QStringLiteral("statusbar-snail-off") + suffix);
    QQuickItem* snailButton = child(statusBar.get(), "snailButton");
    QVERIFY(snailButton);
    clickItem(snailButton);
    QTRY_COMPARE(tum->property("currentMode").toInt(), 0);
    QVERIFY(ShellSession::waitForText(QStringLiteral("Snail mode"), 3000, true));
    QTest::qWait(200);
    saveCrop(statusBar.get(), QStringLiteral("statusbar-snail-on") + suffix);
    // The second click must bring back the mode found at the start, not just some other mode that
    // differs from 0.
    clickItem(snailButton);
    QTRY_COMPARE(tum->property("currentMode").toInt(), modeBefore);

    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellToolbar::menuStatistics_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("address in settings.ini") << true;
    QTest::newRow("no address (the default)") << false;
}

// Each close sends one GET, with the green mark counted only the first time;
// without an address in settings.ini nothing is sent.
void TestQmlShellToolbar::menuStatistics()
{
    QFETCH(bool, configured);
    m_shared.reset();
    // Declared before the session so that it still listens while the session shuts down.
    LoopbackRecorder recorder;
    QVERIFY(recorder.server.isListening());
    ShellSession session;
    if (configured)
        ShellSession::writeIni(session.iniPath(), {{QStringLiteral("Addresses/statisticsServerUrl"), recorder.url() + QStringLiteral("/")}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    QString error;
    std::unique_ptr<QQuickItem> toolbar(createOver(session, QStringLiteral("MainToolbar/MainToolbar.qml"), 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    QQuickItem* menuButton = child(toolbar.get(), "mainMenuButton");
    QObject* menu = toolbar->property("mainMenu").value<QObject*>();
    QVERIFY(menuButton && menu);
    QTest::qWait(100);

    // Escape closes the menu, and in the configured case the loop waits for that round's request
    // before it opens the menu again. This ties entry 0 of the targets to the first close, which
    // the marker check below depends on.
    for (int round = 0; round < 3; ++round) {
        clickItem(menuButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(session.window(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());
        if (configured)
            QTRY_COMPARE(recorder.targets.size(), round + 1);
    }
    // Leaves time for a surplus or unwanted request to turn up, since the counts below could
    // otherwise pass too early.
    QTest::qWait(500);
    if (!configured) {
        QCOMPARE(recorder.targets, QStringList());
        QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
        return;
    }
    QCOMPARE(recorder.targets.size(), 3);
    const QVariant uuid = session.appFacade()->property("uuid");
    for (int i = 0; i < 3; ++i) {
        const QStringList parts = recorder.targets[i].split(QLatin1Char(' '));
        QCOMPARE(parts.value(0), QStringLiteral("GET"));
        // A recorded target has no host, so a dummy one is put in front to let QUrl separate the
        // path from the query.
        const QUrl target(QStringLiteral("http://h") + parts.value(1));
        QCOMPARE(target.path(), QStringLiteral("/vlt6/js_stat.php"));
        const QUrlQuery query(target);
        QCOMPARE(query.queryItemValue(QStringLiteral("stat_type")), QStringLiteral("quorvel_menu"));
        QVERIFY(query.hasQueryItem(QStringLiteral("uuid")));
        // The value is compared only if the facade has a uuid property; the parameter itself must
        // be there in either case.
        if (uuid.isValid())
            QCOMPARE(query.queryItemValue(QStringLiteral("uuid"), QUrl::FullyDecoded), uuid.toString());
        // Index 0 must carry "1" and indexes 1 and 2 must carry "0".
        QCOMPARE(query.queryItemValue(QStringLiteral("green_menu_marker")), i == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(query.queryItemValue(QStringLiteral("quorvel_click")), QStringLiteral("0"));
    }
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The menu item hands the clipboard's lines to one new-downloads request.
void TestQmlShellToolbar::pasteTwoUrlsMakesOneRequest()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    QObject* requests = objectProperty(objectProperty(session.appFacade(), "downloads"), "newDownloadsRequests");
    QVERIFY(requests);
    // The window's queue would hand the request to its dialog at once; its
    // listeners are switched off so that the request stays for the test to read.
    int detached = 0;
    // Connections objects are found by their class name and by having the request queue as their
    // target, so others in the window keep working.
    for (QObject* object : session.engine()->rootObjects().value(0)->findChildren<QObject*>()) {
        if (object->inherits("QQmlConnections") && object->property("target").value<QObject*>() == requests) {
            object->setProperty("enabled", false);
            ++detached;
        }
    }
    // With no listener found, the window could still take the request first and the checks below
    // would fail for an unrelated reason.
    QVERIFY(detached > 0);
    QSignalSpy newRequest(requests, SIGNAL(newRequest()));
    QString error;
    std::unique_ptr<QQuickItem> toolbar(createOver(session, QStringLiteral("MainToolbar/MainToolbar.qml"), 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    const QStringList urls = {QStringLiteral("http://127.0.0.1:9/one.bin"), QStringLiteral("http://127.0.0.1:9/two.bin")};
    // One URL per line, in the order the request is later expected to list them.
    QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
    QTest::qWait(100);

    clickItem(child(toolbar.get(), "mainMenuButton"));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Paste urls from clipboard"), 3000, true));
    // The popup lays its items out after it shows.
    QTest::qWait(300);
    // Clicking the label works as clicking the menu item, because the event goes to whatever lies
    // at that point of the window.
    QQuickItem* label = ShellSession::itemsWithText(QStringLiteral("Paste urls from clipboard"), true).value(0);
    QVERIFY(label);
    clickItem(label);
    QTRY_COMPARE(newRequest.size(), 1);
    // The first wait ends at the first signal. This pause gives a second one, such as one request
    // per URL, the chance to show before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(newRequest.size(), 1);

    bool hasRequests = false;
    QMetaObject::invokeMethod(requests, "hasRequests", Q_RETURN_ARG(bool, hasRequests));
    QVERIFY(hasRequests);
    AbstractUiNewDownloadsRequest* request = nullptr;
    QMetaObject::invokeMethod(requests, "nextRequest", Q_RETURN_ARG(AbstractUiNewDownloadsRequest*, request));
    // The test takes over the request it pulled from the queue and deletes it at the end, also
    // when a check returns early.
    std::unique_ptr<AbstractUiNewDownloadsRequest> owned(request);
    QVERIFY(request);
    QCOMPARE(request->downloadCount(), 2);
    QStringList seen;
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<AbstractUiDownloadInfo> info(request->downloadInfo(i));
        QVERIFY(info);
        seen.append(info->resourceUrl().toString());
    }
    QCOMPARE(seen, urls);
    // Taking the request must have emptied the queue, which also shows that the two URLs did not
    // produce a second request.
    QMetaObject::invokeMethod(requests, "hasRequests", Q_RETURN_ARG(bool, hasRequests));
    QVERIFY(!hasRequests);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// With a download checked the toolbar offers the selected-downloads
// variants; with none, the all-downloads ones.
void TestQmlShellToolbar::checkedDownloadsSwitchTheButtons()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    // Serves the four-byte file for the download, so the test needs no outside network.
    LoopbackRecorder server;
    QObject* downloads = objectProperty(session.appFacade(), "downloads");
    QObject* requests = objectProperty(downloads, "newDownloadsRequests");
    QObject* creator = objectProperty(downloads, "creator");
    QObject* model = objectProperty(downloads, "model");
    QVERIFY(requests && creator && model);

    AbstractUiNewDownloadsRequest* request = nullptr;
    QMetaObject::invokeMethod(requests, "createRequest", Q_RETURN_ARG(AbstractUiNewDownloadsRequest*, request),
                              Q_ARG(QUrl, QUrl(server.url() + QStringLiteral("/file.bin"))), Q_ARG(QString, QString()));
    // Held until the end of the test, since create() is handed this pointer and its id is needed
    // again for add().
    std::unique_ptr<AbstractUiNewDownloadsRequest> owned(request);
    QVERIFY(request);
    // The spy is set up before create() so that the signal cannot be missed.
    QSignalSpy built(creator, SIGNAL(built(qlonglong)));
    QMetaObject::invokeMethod(creator, "create", Q_ARG(AbstractUiNewDownloadsRequest*, request));
    QTRY_COMPARE_WITH_TIMEOUT(built.size(), 1, 15000);
    QMetaObject::invokeMethod(creator, "add", Q_ARG(qlonglong, request->id()), Q_ARG(bool, true));
    // Expecting exactly 1 supposes that the session's list was empty before.
    QTRY_COMPARE_WITH_TIMEOUT(model->property("rowCount").toInt(), 1, 15000);

    QString error;
    std::unique_ptr<QQuickItem> toolbar(createOver(session, QStringLiteral("MainToolbar/MainToolbar.qml"), 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    // A missing button counts as not shown, so a wrong name fails the positive checks but would
    // pass a negated one.
    const auto shown = [&toolbar](const char* name) {
        QQuickItem* item = child(toolbar.get(), name);
        return item && item->isVisible();
    };
    QVERIFY(shown("startAllButton") && shown("pauseAllButton"));
    QVERIFY(!shown("startSelectedButton") && !shown("pauseSelectedButton"));
    // Unchecked, delete acts on the current download.
    QCOMPARE(child(toolbar.get(), "deleteButton")->isEnabled(), model->property("currentDownloadId").toLongLong() >= 0);

    QMetaObject::invokeMethod(model, "checkAll", Q_ARG(bool, true));
    // Only the first look after the change has to poll; the other buttons are expected to have
    // switched by then.
    QTRY_VERIFY(shown("startSelectedButton"));
    QVERIFY(shown("pauseSelectedButton") && !shown("startAllButton") && !shown("pauseAllButton"));
    QVERIFY(child(toolbar.get(), "deleteButton")->isEnabled());
    QVERIFY(child(toolbar.get(), "moveButton")->isEnabled());
    QTest::qWait(200);
    saveCrop(toolbar.get(), QStringLiteral("toolbar-checked-v1"));

    // Unchecking must bring the all-downloads buttons back, and it leaves the shared session with
    // nothing checked.
    QMetaObject::invokeMethod(model, "checkAll", Q_ARG(bool, false));
    QTRY_VERIFY(shown("startAllButton"));
    QVERIFY2(toolbarWarnings().isEmpty(), qPrintable(toolbarWarnings().join(QLatin1Char('\n'))));
}

void TestQmlShellToolbar::addButtonOpensTheAddDialog_data()
{
    QTest::addColumn<QString>("toolbarFile");
    QTest::newRow("v1") << QStringLiteral("MainToolbar/MainToolbar.qml");
    QTest::newRow("v2") << QStringLiteral("MainToolbar/V2/MainToolbar_V2.qml");
}

// A mouse click on the add button opens the window's "Add download" dialog.
void TestQmlShellToolbar::addButtonOpensTheAddDialog()
{
    QFETCH(QString, toolbarFile);
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    // Looks the dialog holder up by its QML id in the root object's context.
    QObject* place = qmlContext(session.engine()->rootObjects().value(0))->objectForName(QStringLiteral("buildDownloadDialog"));
    QVERIFY(place);
    if (!place->property("available").toBool())
        QSKIP("the window has no create-download dialog yet");
    QString error;
    std::unique_ptr<QQuickItem> toolbar(createOver(session, toolbarFile, 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    QTest::qWait(100);
    // The dialog must be closed before the click, or the check for "opened" would prove nothing.
    QVERIFY(!place->property("opened").toBool());
    clickItem(child(toolbar.get(), "addDownloadButton"));
    QTRY_VERIFY(place->property("opened").toBool());
    QTest::qWait(200);
    ShellSession::screenshot(session.window(), QStringLiteral("toolbar-add-clicked-") + QString(QTest::currentDataTag()));
    // The session is shared, so an open dialog would cover the window for the next row or test.
    QMetaObject::invokeMethod(place, "close");
    QTRY_VERIFY(!place->property("opened").toBool());
    QVERIFY2(toolbarWarnings().isEmpty(), qPrintable(toolbarWarnings().join(QLatin1Char('\n'))));
}

// The group shows the actions a fake logind says it can do, opens by itself
// while one is chosen, and clears the chosen one when it is picked again.
void TestQmlShellToolbar::shutdownGroupOffersWhatLogindCan()
{
    if (!qEnvironmentVariableIsSet("VLT_TEST_PRIVATE_SYSTEM_BUS"))
        QSKIP("needs a private bus as the system bus (the tst_qmlshelltoolbar_logind run)");
    // A session started earlier may already have asked for logind, so a new one is started below,
    // after the fake service is registered and has its replies.
    m_shared.reset();
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    TestDBusService logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"));
    QVERIFY(logind.isRegistered());
    logind.setReply(manager, QStringLiteral("CanPowerOff"), {QStringLiteral("yes")});
    logind.setReply(manager, QStringLiteral("CanSuspend"), {QStringLiteral("yes")});
    // The "no" is what should keep Hibernate out of both the list of types and the menu.
    logind.setReply(manager, QStringLiteral("CanHibernate"), {QStringLiteral("no")});

    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    QObject* power = objectProperty(session.appFacade(), "powerManagement");
    QVERIFY(power);
    QString error;
    std::unique_ptr<QQuickItem> toolbar(createOver(session, QStringLiteral("MainToolbar/MainToolbar.qml"), 0, &error));
    QVERIFY2(toolbar, qPrintable(error));
    toolbar->setHeight(toolbar->implicitHeight());
    QObject* menu = toolbar->property("mainMenu").value<QObject*>();
    QObject* group = objectProperty(menu, "shutdown");
    QVERIFY(group);
    if (!group->property("shown").toBool())
        QSKIP("this build has no computer shutdown feature");

    // Type 1 is chosen and switched on before the menu opens, because the group is expected to
    // open by itself only while an action is active.
    power->setProperty("shutdownType", 1);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    clickItem(child(toolbar.get(), "mainMenuButton"));
    QTRY_VERIFY(menu->property("opened").toBool());
    // Power off and suspend answered "yes", which yields types 0 and 1. The list is polled since
    // the replies come over the bus.
    QTRY_COMPARE(power->property("availableShutdownTypes").toList(), (QVariantList{0, 1}));
    QVERIFY(group->property("opened").toBool());
    QVERIFY(ShellSession::waitForText(QStringLiteral("\u2713 Sleep"), 3000, true));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Shutdown"), 3000, true));
    QVERIFY(ShellSession::itemsWithText(QStringLiteral("Hibernate")).isEmpty());
    QTest::qWait(300);
    ShellSession::screenshot(session.window(), QStringLiteral("main-menu-auto-shutdown"));

    // Type 1 is the ticked "Sleep" entry. Picking it a second time must switch the automatic
    // shutdown off.
    clickItem(ShellSession::itemsWithText(QStringLiteral("\u2713 Sleep"), true).value(0));
    QTRY_VERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QVERIFY2(toolbarWarnings().isEmpty(), qPrintable(toolbarWarnings().join(QLatin1Char('\n'))));
    // Ends this session while the fake logind, a local of this function, still exists, and makes
    // the next test start with a new one.
    m_shared.reset();
}

// The arrows stay out of the toolbar until the update dialog has been opened,
// and do not turn while no updater runs an operation.
void TestQmlShellToolbar::updateArrowsFollowTheUpdateTools()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QString error;
    std::unique_ptr<QQuickItem> arrows(createOver(session, QStringLiteral("CheckUpdates.qml"), 0, &error));
    QVERIFY2(arrows, qPrintable(error));
    QVERIFY(!arrows->isVisible());
    // Zero width matters besides being hidden, as a layout sized by implicitWidth would otherwise
    // leave a gap.
    QCOMPARE(arrows->implicitWidth(), 0.0);
    session.eval(QStringLiteral("windowEvents.updateTools.showArrows = true"));
    // Runs on every way out, including a failed check that returns early, so the shared session
    // does not keep the arrows for later tests.
    auto restore = qScopeGuard([&] { session.eval(QStringLiteral("windowEvents.updateTools.showArrows = false")); });
    QTRY_VERIFY(arrows->isVisible());
    QVERIFY(arrows->implicitWidth() > 0);
    QVERIFY(!session.eval(QStringLiteral("windowEvents.updateTools.rotating")).toBool());
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The status bars' times read the window's clock: it ticks while a reader
// counts itself in, from the moment it does, and stops after.
void TestQmlShellToolbar::windowClockTicksOnlyWhileRead()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    // Any reader left over from another component would keep the clock running and spoil the idle
    // check.
    QCOMPARE(session.eval("appWindow.currentTimeReaders").toInt(), 0);
    const double idle = session.eval("appWindow.currentTime").toDouble();
    // Longer than a second, so a clock that ticks every second would be caught moving.
    QTest::qWait(1300);
    QCOMPARE(session.eval("appWindow.currentTime").toDouble(), idle);

    session.eval("appWindow.currentTimeReaders += 1");
    // At once, not a second later.
    QTRY_VERIFY_WITH_TIMEOUT(session.eval("appWindow.currentTime").toDouble() > idle, 500);
    const double first = session.eval("appWindow.currentTime").toDouble();
    // A second advance shows that the clock keeps ticking and did not just refresh once when the
    // reader arrived.
    QTRY_VERIFY_WITH_TIMEOUT(session.eval("appWindow.currentTime").toDouble() > first, 3000);

    session.eval("appWindow.currentTimeReaders -= 1");
    // Taken after the reader has left, so a tick that came just before does not count against the
    // stopped clock.
    const double last = session.eval("appWindow.currentTime").toDouble();
    QTest::qWait(1300);
    QCOMPARE(session.eval("appWindow.currentTime").toDouble(), last);
}

// This main creates no application object. The clipboard and window calls above therefore come
// after a session has started.
QTEST_APPLESS_MAIN(TestQmlShellToolbar)
#include "tst_qmlshelltoolbar.moc"
