#include <QQmlApplicationEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "download/abstractuidownloadinfo.h"
#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// The warnings that name the panel's or the windows' files; the harness's own
// tests hold the rest of the shell to zero warnings.
QStringList bottomPanelWarnings()
{
    return ShellSession::qmlWarningsNaming({QStringLiteral("/BottomPanel/"), QStringLiteral("/DownloadWindow/"),
                                            QStringLiteral("/MainUiManager.qml"),
                                            QStringLiteral("/Pages/DownloadsPage.qml")});
}

// `count` downloads of the server; slow ones keep running while the test looks: 4 MiB at
// 200 KiB/s a connection, so one stopped and started again is still running when the test
// looks at it, however long a loaded machine took before its stop.
QList<qint64> addDownloads(ShellSession& session, WwwTestServer& server, int count, bool slowRunning)
{
    AbstractUiDownloadsModel* model = session.downloadsModel();
    if (!model)
        return {};
    const int before = model->rowCount();
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/panel-" + QByteArray::number(before + i) + ".bin";
        server.serveFile(path, QByteArray(slowRunning ? 4 * 1024 * 1024 : 3000, 'v'), slowRunning ? 2 * 1024 : 0);
        const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
        if (request < 0)
            return {};
        session.addBuiltDownload(request, slowRunning);
    }
    if (!QTest::qWaitFor([&] { return model->rowCount() == before + count; }, 15000))
        return {};
    QList<qint64> ids;
    for (int i = 0; i < model->rowCount(); ++i)
        ids.append(model->idByIndex(i));
    if (slowRunning) {
        QObject* manager = session.facadeDownloads()->property("mgr").value<QObject*>();
        for (int i = 0; i < count; ++i)
            QMetaObject::invokeMethod(manager, "startDownload", Q_ARG(qlonglong, ids[ids.size() - 1 - i]), Q_ARG(bool, true));
    }
    return ids;
}

QObject* bottomPanel()
{
    return ShellSession::findObject(QStringLiteral("downloadsBottomPanel"), false);
}

QObject* panelTools()
{
    QObject* panel = bottomPanel();
    return panel ? panel->property("tools").value<QObject*>() : nullptr;
}

QObject* uiSettings()
{
    QObject* tools = panelTools();
    return tools ? tools->property("settings").value<QObject*>() : nullptr;
}

QStringList tabIds()
{
    QObject* tools = panelTools();
    return tools ? tools->property("tabIds").toStringList() : QStringList();
}

bool panelShown()
{
    QObject* panel = bottomPanel();
    return panel && panel->property("shown").toBool() && ShellSession::isShown(panel);
}

} // namespace

// The bottom panel and the per-download windows over vlt's real module chain,
// with downloads of a loopback server.
class TestQmlShellBottomPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tabsOfOneFileDownload();
    void lowWindowHidesPanelKeepsHeight();
    void windowPerRunningDownload();
    void looks_data();
    void looks();

private:
    ShellSession& sharedSession();
    std::unique_ptr<ShellSession> m_shared;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlShellBottomPanel::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // The server's socket needs the application object.
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlShellBottomPanel::cleanupTestCase()
{
    m_shared.reset();
    ShellSession::endProcess();
}

void TestQmlShellBottomPanel::init()
{
    ShellSession::clearQmlWarnings();
}

ShellSession& TestQmlShellBottomPanel::sharedSession()
{
    if (!m_shared)
        m_shared = std::make_unique<ShellSession>();
    if (!m_shared->isRunning() && !m_shared->start())
        qWarning("the shared session did not start: %s", qPrintable(m_shared->errorText()));
    QTest::qWaitFor([this] { return m_shared->isUiReady(); }, 20000);
    m_shared->window()->resize(1000, 700);
    return *m_shared;
}

// A running one-file download: General, Progress and Connections; a
// remembered "files" tab falls back to "general"; no current download, no panel.
void TestQmlShellBottomPanel::tabsOfOneFileDownload()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isUiReady(), qPrintable(session.errorText()));
    const QList<qint64> ids = addDownloads(session, *m_server, 1, true);
    QCOMPARE(ids.size(), 1);
    QVERIFY(uiSettings());
    uiSettings()->setProperty("bottomPanelOpenedUserValue", true);
    uiSettings()->setProperty("bottomPanelCurrentTabUserValue", QStringLiteral("files"));

    session.downloadsModel()->setCurrentDownloadId(-1);
    QTRY_VERIFY(!panelShown());
    QCOMPARE(panelTools()->property("currentTab").toString(), QString());

    session.downloadsModel()->setCurrentDownloadId(ids.first());
    QTRY_VERIFY(panelShown());
    QCOMPARE(tabIds().join(QLatin1Char(',')), QStringLiteral("general,progress,connections"));
    QCOMPARE(panelTools()->property("currentTab").toString(), QStringLiteral("general"));
    QCOMPARE(uiSettings()->property("bottomPanelCurrentTabUserValue").toString(), QStringLiteral("files"));
    QVERIFY(ShellSession::findObject(QStringLiteral("generalTab")));

    // A click on a tab shows it and remembers it.
    QVERIFY(ShellSession::visibleItemNamed(QStringLiteral("bottomPanelTab_connections")));
    QVERIFY(!ShellSession::visibleItemNamed(QStringLiteral("bottomPanelTab_files")));
    QQuickItem* progressTab = ShellSession::visibleItemNamed(QStringLiteral("bottomPanelTab_progress"));
    QVERIFY(progressTab);
    // The row places its tabs when it is polished.
    QTRY_VERIFY(progressTab->x() > 0);
    QVERIFY(ShellSession::click(progressTab));
    QTRY_COMPARE(uiSettings()->property("bottomPanelCurrentTabUserValue").toString(), QStringLiteral("progress"));
    QQuickItem* map = nullptr;
    QTRY_VERIFY((map = ShellSession::visibleItemNamed(QStringLiteral("progressTabMap"))));
    // The map asks the download for as many cells as fit, then draws them.
    QTRY_VERIFY(map->property("map").value<QList<bool>>().size() > 10);
    QCOMPARE(map->property("map").value<QList<bool>>().size(),
             map->property("columnsCount").toInt() * map->property("rowsCount").toInt());
    // It repaints on a short timer of its own.
    QTest::qWait(300);
    ShellSession::screenshot(session.window(), QStringLiteral("bottom-panel-progress"));

    // The close button closes it; the toggle brings it back.
    auto* close = qobject_cast<QQuickItem*>(ShellSession::findObject(QStringLiteral("bottomPanelClose")));
    QVERIFY(close);
    QVERIFY(ShellSession::click(close));
    QTRY_VERIFY(!panelShown());
    QVERIFY(QMetaObject::invokeMethod(panelTools(), "togglePanel", Q_ARG(QVariant, QVariant())));
    QTRY_VERIFY(panelShown());
    QVERIFY2(bottomPanelWarnings().isEmpty(), qPrintable(bottomPanelWarnings().join(QLatin1Char('\n'))));
}

// Below 150 + 350 units the panel hides; the stored height is not touched and
// comes back once the window is high enough.
void TestQmlShellBottomPanel::lowWindowHidesPanelKeepsHeight()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isUiReady(), qPrintable(session.errorText()));
    QList<qint64> ids = addDownloads(session, *m_server, 0, false);
    if (ids.isEmpty())
        ids = addDownloads(session, *m_server, 1, false);
    QVERIFY(!ids.isEmpty());
    session.downloadsModel()->setCurrentDownloadId(ids.first());
    uiSettings()->setProperty("bottomPanelOpenedUserValue", true);
    uiSettings()->setProperty("bottomPanelHeigthUserValue", 260);
    QQuickWindow* window = session.window();
    const qreal zoom = session.engine()->rootObjects().value(0)->property("zoom").toReal();
    QTRY_VERIFY(panelShown());
    QTRY_COMPARE(panelTools()->property("panelHeight").toReal(), 260 * zoom);

    window->setMinimumHeight(100);
    window->resize(1000, int(480 * zoom));
    QTRY_VERIFY(!panelShown());
    QCOMPARE(uiSettings()->property("bottomPanelHeigthUserValue").toInt(), 260);
    QVERIFY(uiSettings()->property("bottomPanelOpenedUserValue").toBool());

    // High enough for the panel, not for its stored height: it is lowered, the setting stays.
    window->resize(1000, int(560 * zoom));
    QTRY_VERIFY(panelShown());
    QTRY_COMPARE(panelTools()->property("panelHeight").toReal(), 560 * zoom - 350 * zoom);
    QCOMPARE(uiSettings()->property("bottomPanelHeigthUserValue").toInt(), 260);

    window->resize(1000, 700);
    QTRY_COMPARE(panelTools()->property("panelHeight").toReal(), 260 * zoom);

    // Dragging the splitter 40 pixels up makes the panel 40 pixels higher, and stores it.
    QQuickItem* splitter = nullptr;
    QTRY_VERIFY((splitter = ShellSession::visibleItemNamed(QStringLiteral("bottomPanelSplitter"))));
    QTest::qWait(200);
    const QPoint start = splitter->mapToScene(QPointF(splitter->width() / 2, splitter->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int dy = 10; dy <= 40; dy += 10)
        QTest::mouseMove(window, start - QPoint(0, dy));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 40));
    QTRY_COMPARE(uiSettings()->property("bottomPanelHeigthUserValue").toInt(), qRound((260 * zoom + 40) / zoom));
    QVERIFY2(bottomPanelWarnings().isEmpty(), qPrintable(bottomPanelWarnings().join(QLatin1Char('\n'))));
}

// Turned on while three top-level downloads run: three minimized windows;
// each goes with its download's stop unless its close box is cleared; turned off: none.
void TestQmlShellBottomPanel::windowPerRunningDownload()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isUiReady(), qPrintable(session.errorText()));
    QObject* manager = ShellSession::findObject(QStringLiteral("downloadsWindowsManager"), false);
    QVERIFY(manager);
    QObject* tracker = session.facadeDownloads()->property("tracker").value<QObject*>();
    QVERIFY(tracker);
    QVERIFY(!addDownloads(session, *m_server, 3, true).isEmpty());
    auto runningCount = [tracker] {
        QVariantList running;
        QMetaObject::invokeMethod(tracker, "runningIds", Q_RETURN_ARG(QVariantList, running));
        return running.size();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(runningCount() >= 3, qPrintable(QString::number(runningCount())), 15000);

    uiSettings()->setProperty("enableStandaloneDownloadsWindows", true);
    // The queue may start another download meanwhile: it gets a window too.
    QTRY_COMPARE(manager->property("windowsCount").toInt(), runningCount());
    const int running = manager->property("windowsCount").toInt();
    // Guarded: a download the queue stops meanwhile takes its window along.
    QList<QPointer<QQuickWindow>> windows;
    QList<qlonglong> windowDownloads;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String("downloadWindow")) {
            windows.append(qobject_cast<QQuickWindow*>(w));
            windowDownloads.append(w->property("downloadId").toLongLong());
        }
    QCOMPARE(windows.size(), running);
    QVERIFY(running >= 2);
    for (const QPointer<QQuickWindow>& w : std::as_const(windows)) {
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->visibility(), QWindow::Minimized);
        QVERIFY(w->title().contains(QLatin1String("panel-")));
    }
    QTest::qWait(300);
    // A window may go only with its download's stop; the rest go on below.
    QVariantList runningNow;
    QMetaObject::invokeMethod(tracker, "runningIds", Q_RETURN_ARG(QVariantList, runningNow));
    QList<QPointer<QQuickWindow>> live;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i]) {
            live.append(windows[i]);
            continue;
        }
        for (const QVariant& id : std::as_const(runningNow))
            QVERIFY2(id.toLongLong() != windowDownloads[i], "a download window went while its download was running");
    }
    QVERIFY2(live.size() >= 2, qPrintable(QString::number(live.size())));
    windows = live;
    ShellSession::screenshot(windows.first(), QStringLiteral("download-window"));

    // A window whose close box is cleared outlives its download's stop; the
    // others go with theirs; a hidden one goes at its download's next stop.
    QObject* mgr = session.facadeDownloads()->property("mgr").value<QObject*>();
    auto stop = [mgr](QQuickWindow* w) {
        QMetaObject::invokeMethod(mgr, "stopDownload", Q_ARG(qlonglong, w->property("downloadId").toLongLong()), Q_ARG(bool, false));
    };
    QVERIFY(windows[0] && windows[1]);
    QQuickWindow* kept = windows[0];
    QQuickWindow* closed = windows[1];
    QQuickItem* box = ShellSession::visibleItemBelow(kept->contentItem(), QStringLiteral("closeWhenStoppedBox"));
    QVERIFY(box);
    box->setProperty("checked", false);
    QPointer<QQuickWindow> keptGuard(kept), closedGuard(closed);
    stop(kept);
    stop(closed);
    QTRY_VERIFY(closedGuard.isNull());
    QTest::qWait(300);
    QVERIFY(!keptGuard.isNull());
    kept->setVisible(false);
    const qlonglong keptId = kept->property("downloadId").toLongLong();
    // Nothing else runs, so the queue neither holds back nor stops the
    // download started next before the window is hidden again.
    const auto noOtherRuns = [&] {
        QVariantList ids;
        QMetaObject::invokeMethod(tracker, "runningIds", Q_RETURN_ARG(QVariantList, ids));
        for (const QVariant& id : std::as_const(ids))
            QMetaObject::invokeMethod(mgr, "stopDownload", Q_ARG(qlonglong, id.toLongLong()), Q_ARG(bool, false));
        return ids.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(noOtherRuns(), 15000);
    QVERIFY(!keptGuard.isNull());
    QMetaObject::invokeMethod(mgr, "startDownload", Q_ARG(qlonglong, keptId), Q_ARG(bool, true));
    // Starting shows the hidden window again; hidden once more, the next stop lets it go.
    const auto keptState = [&] {
        bool nonFinished = false;
        QMetaObject::invokeMethod(tracker, "isNonFinishedDownload", Q_RETURN_ARG(bool, nonFinished), Q_ARG(qlonglong, keptId));
        return QStringLiteral("window %1, download %2")
            .arg(keptGuard.isNull() ? QStringLiteral("gone") : QStringLiteral("hidden"),
                 nonFinished ? QStringLiteral("not finished") : QStringLiteral("finished"));
    };
    QTRY_VERIFY2(!keptGuard.isNull() && kept->isVisible(), qPrintable(keptState()));
    kept->setVisible(false);
    QMetaObject::invokeMethod(mgr, "stopDownload", Q_ARG(qlonglong, keptId), Q_ARG(bool, false));
    QTRY_VERIFY(keptGuard.isNull());

    uiSettings()->setProperty("enableStandaloneDownloadsWindows", false);
    QTRY_COMPARE(manager->property("windowsCount").toInt(), 0);
    QVERIFY2(bottomPanelWarnings().isEmpty(), qPrintable(bottomPanelWarnings().join(QLatin1Char('\n'))));
}

void TestQmlShellBottomPanel::looks_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << QStringLiteral("light");
    QTest::newRow("v1 dark") << 1 << QStringLiteral("dark");
    QTest::newRow("v2 light") << 2 << QStringLiteral("light");
    QTest::newRow("v2 dark") << 2 << QStringLiteral("dark");
}

// The window with the panel open on a download, in each version and theme.
void TestQmlShellBottomPanel::looks()
{
    QFETCH(int, version);
    QFETCH(QString, theme);
    // One chain at a time in this process.
    m_shared.reset();
    ShellSession session;
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("uiVersion"), version}, {QStringLiteral("theme"), theme}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    session.window()->resize(1000, 700);
    const QList<qint64> ids = addDownloads(session, *m_server, 1, false);
    QCOMPARE(ids.size(), 1);
    session.downloadsModel()->setCurrentDownloadId(ids.first());
    QTRY_VERIFY(uiSettings());
    uiSettings()->setProperty("bottomPanelOpenedUserValue", true);
    uiSettings()->setProperty("bottomPanelCurrentTabUserValue", QStringLiteral("general"));
    QTRY_VERIFY(panelShown());
    QTRY_VERIFY(ShellSession::findObject(QStringLiteral("generalTab")));
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(session.window(), QStringLiteral("bottom-panel-v%1-%2").arg(version).arg(theme)).isEmpty());
    QVERIFY2(bottomPanelWarnings().isEmpty(), qPrintable(bottomPanelWarnings().join(QLatin1Char('\n'))));
}

QTEST_APPLESS_MAIN(TestQmlShellBottomPanel)
#include "tst_qmlshellbottompanel.moc"
