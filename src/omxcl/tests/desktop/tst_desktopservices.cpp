/*
 * Exercises the desktop integration: notifications, taskbar progress, system theme, clipboard and
 * window focus. The D-Bus tests put a fake service on the session bus, drive the real class
 * against it, then check the recorded calls or the signals that come back. The notification tests
 * also check which backend the module picks, which depends on whether a notification service is on
 * the bus when it is initialized, so fakes must be registered before that. Signals cross the bus
 * asynchronously, so expected results are polled for, while a fixed wait is used to show that
 * nothing happened.
 */
#include <QtTest>

#include <QClipboard>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QWindow>

#include "qt/desktop/forceforegroundwindow.h"
#include "qt/misc/notifications/linuxapptaskbarprogressuimanager.h"
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"
#include "qt/misc/notifications/qtfreedesktopnotificationsmanager.h"
#include "qt/misc/qtsystemthememanager.h"
#include "qt/desktop/qtappsystemnotificationsmodule.h"
#include "qt/desktop/qtclipboardproxy.h"
#include "qt/desktop/qttrayiconnotificationsmanager.h"
#include "testdbusservice.h"
#include "windows/uwp/winuniversalappfeatures.h"
#include "testrequiredtools.h"

namespace {

const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotifyInterface = QStringLiteral("org.freedesktop.Notifications");

// A notification server that answers each Notify with the server id 100 + n.
class FakeNotificationServer
{
public:
    FakeNotificationServer() : service(NotifyService, NotifyPath)
    {
        // The counter is raised before use, so the first notification gets server id 101 and the
        // second 102. The handler captures this object, which must therefore stay at its address
        // while the service can be called.
        service.setAnswer(NotifyInterface, QStringLiteral("Notify"), [this](const QDBusMessage& call) {
            return call.createReply(QVariant::fromValue(uint(100 + ++count)));
        });
    }
    TestDBusService service;
    int count = 0;
};

// A store features library whose toasts manager only counts what it is asked.
class RecordingStoreFeatures : public WinUniversalAppFeatures
{
public:
    class Toasts : public BaseUiNotificationsManager
    {
    public:
        quint32 nextNotificationId() override { return 1; }
        void showNotification(quint32, const NotificationInfo&) override {}
    };
    bool initialize(bool) override { return true; }
    bool uninitialize() override { return true; }
    std::unique_ptr<BaseUiNotificationsManager> createToastsNotificationsManager(const std::wstring& appId) override
    {
        // An empty list later proves that the store backend was not even asked for, not merely
        // that it was not chosen.
        appIds.push_back(appId);
        return std::make_unique<Toasts>();
    }
    std::unique_ptr<AbstractUwpAppInfo> createUwpAppInfo() override { return nullptr; }
    std::vector<std::wstring> appIds;
};

// Records the launcher-entry signals it hears.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList apps;
public slots:
    // The subscription names this slot as text, so a change to its name or parameter types breaks
    // the connection at run time and not at compile time.
    void onUpdate(const QString& app, const QVariantMap& properties)
    {
        apps << app;
        updates << properties;
    }
};

}

class TestDesktopServices : public QObject
{
    Q_OBJECT

private slots:
    void freedesktopEventsBecomeClickedAndClosed()
    {
        TEST_REQUIRE(testMissingSessionBus());
        FakeNotificationServer server;
        QVERIFY(server.service.isRegistered());
        QVERIFY(QtFreedesktopNotificationsManager::isAvailable(QDBusConnection::sessionBus()));
        QtAppSystemNotificationsModule module;
        module.initialize(true);
        QVERIFY(module.manager());
        // The backend's dynamic type is the visible proof of which kind the module selected.
        QVERIFY(dynamic_cast<QtFreedesktopNotificationsManager*>(module.manager()->backend().data()));
        QtAppSystemNotificationsManager* manager = module.manager().data();
        QSignalSpy clicked(manager, &QtAppSystemNotificationsManager::clicked);
        QSignalSpy closed(manager, &QtAppSystemNotificationsManager::closed);

        // From a worker thread: shown once the main loop runs.
        QThread* worker = QThread::create([manager] {
            // The last field is a duration in seconds; it reaches the server as 5000 milliseconds.
            manager->showNotification(7, {QStringLiteral("Finished"), QStringLiteral("file.iso"), QString(), 5});
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // Waiting for the worker does not run the main event loop, so the request is still queued
        // and nothing has been sent. The polling check that follows runs the loop and lets it
        // through.
        QCOMPARE(server.service.calls(QStringLiteral("Notify")).size(), 0);
        QTRY_COMPARE(server.service.calls(QStringLiteral("Notify")).size(), 1);
        const QVariantList args = server.service.calls(QStringLiteral("Notify"))[0].arguments;
        // The Notify call has eight arguments; index 3 is the summary, 4 the body, 5 the actions
        // as key and label pairs, and 7 the timeout.
        QCOMPARE(args.size(), 8);
        QCOMPARE(args[3].toString(), QStringLiteral("Finished"));
        QCOMPARE(args[4].toString(), QStringLiteral("file.iso"));
        QCOMPARE(args[5].toStringList(), (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
        QCOMPARE(args[7].toInt(), 5000);
        QTest::qWait(100); // the Notify answer maps 101 to our 7

        // Another sender, and an id we never showed, change nothing.
        TestDBusService impostor(QStringLiteral("org.test.Impostor"), NotifyPath);
        // The id and action are right but the sender is wrong, so this shows that signals are tied
        // to the notification service and not just to path and interface.
        impostor.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        // The fake server numbers from 101, so 55 belongs to no notification of ours.
        server.service.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(55), QStringLiteral("default")});
        // A string stands where the numeric id belongs; the malformed signal has to be dropped
        // without a close being reported.
        server.service.emitSignal(NotifyInterface, QStringLiteral("NotificationClosed"), {QStringLiteral("bad"), uint(1)});
        // There is no event to wait for when nothing should happen, so give the three signals time
        // to arrive before checking the counts.
        QTest::qWait(200);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(closed.size(), 0);

        server.service.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        QTRY_COMPARE(clicked.size(), 1);
        // The caller sees its own id 7, not the server's 101.
        QCOMPARE(clicked[0][0].toUInt(), 7u);
        // The click did not remove the id mapping, so the close that follows it can still be
        // translated to 7.
        server.service.emitSignal(NotifyInterface, QStringLiteral("NotificationClosed"), {uint(101), uint(2)});
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toUInt(), 7u);
        // Forgotten once closed.
        server.service.emitSignal(NotifyInterface, QStringLiteral("NotificationClosed"), {uint(101), uint(2)});
        QTest::qWait(100);
        QCOMPARE(closed.size(), 1);
        // Switching off drops the manager, so the raw pointer taken above must not be used from
        // here on.
        module.initialize(false);
        QVERIFY(!module.manager());
    }

    void storeToastsWhileTheServiceRunsElseTheTray()
    {
        TEST_REQUIRE(testMissingSessionBus());
        RecordingStoreFeatures features;
        QSystemTrayIcon tray;
        {
            QtAppSystemNotificationsModule module;
            module.setNotificationsBus(QDBusConnection::sessionBus(), 500);
            module.setAppUserModelId(L"Veltrane", &features);
            module.setTrayIcon(&tray);
            module.initialize(true);
            // The store library and its app id are set, yet with no notification service on the
            // bus the tray wins and no toasts manager is requested.
            QVERIFY(features.appIds.empty());
            QVERIFY(dynamic_cast<QtTrayIconNotificationsManager*>(module.manager()->backend().data()));
        }
        // The service on the bus is what changes between the two halves; the same app id, store
        // library and tray now lead to the toasts backend.
        FakeNotificationServer server;
        QVERIFY(server.service.isRegistered());
        QtAppSystemNotificationsModule module;
        module.setAppUserModelId(L"Veltrane", &features);
        module.setTrayIcon(&tray);
        module.initialize(true);
        // Exactly one entry: this module asked once, and the earlier one added nothing.
        QCOMPARE(features.appIds, std::vector<std::wstring>{L"Veltrane"});
        QVERIFY(dynamic_cast<RecordingStoreFeatures::Toasts*>(module.manager()->backend().data()));
        module.initialize(false);
        QVERIFY(!module.manager());
    }

    void withoutServiceTheTrayIsChosen()
    {
        QSystemTrayIcon tray;
        QtAppSystemNotificationsModule module;
        module.setNotificationsBus(QDBusConnection::sessionBus(), 500);
        module.setTrayIcon(&tray);
        QElapsedTimer timer;
        timer.start();
        module.initialize(true);
        // Looking for an absent service must not hold up start-up for long.
        QVERIFY(timer.elapsed() < 3000);
        QVERIFY(module.manager());
        QVERIFY(dynamic_cast<QtTrayIconNotificationsManager*>(module.manager()->backend().data()));

        // With neither a service nor a tray there is no backend, and the manager stays null, which
        // callers have to allow for.
        QtAppSystemNotificationsModule bare;
        bare.setNotificationsBus(QDBusConnection::sessionBus(), 500);
        bare.initialize(true);
        QVERIFY(!bare.manager());
    }

    void trayDurationsReplaceAndLateClicks()
    {
        QSystemTrayIcon tray;
        auto backend = QSharedPointer<QtTrayIconNotificationsManager>::create(&tray);
        QtAppSystemNotificationsManager manager(backend);
        QSignalSpy clicked(&manager, &QtAppSystemNotificationsManager::clicked);
        QSignalSpy closed(&manager, &QtAppSystemNotificationsManager::closed);
        // Ids count up from 1, which leaves 0 unused at the start.
        QCOMPARE(manager.nextNotificationId(), 1u);
        QCOMPARE(manager.nextNotificationId(), 2u);

        // A duration of 0 selects the default of 10000 milliseconds, while the 5 used next becomes
        // 5000.
        manager.showNotification(1, {QStringLiteral("a"), QStringLiteral("b"), QString(), 0});
        QVERIFY(backend->isShown());
        QCOMPARE(backend->currentDurationMs(), 10000);
        manager.showNotification(2, {QStringLiteral("c"), QStringLiteral("d"), QString(), 5});
        QCOMPARE(backend->currentDurationMs(), 5000);
        // The first ended as closed before the second was shown.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toUInt(), 1u);
        // This goes straight to the backend with no duration given, and gets the same 10000
        // default. It also replaces notification 2, which brings the closed count to 2.
        backend->showNotification(3, QStringLiteral("e"), QStringLiteral("f"));
        QCOMPARE(backend->currentDurationMs(), 10000);
        QCOMPARE(closed.size(), 2);

        // The click is emitted by hand, as no real tray is involved. It belongs to the latest
        // notification, 3, and ends it as clicked without a closed signal.
        emit tray.messageClicked();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toUInt(), 3u);
        // A late timer and a second click change nothing.
        QMetaObject::invokeMethod(backend.data(), "onNotificationTimeout");
        emit tray.messageClicked();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(closed.size(), 2);

        // Calling the timeout slot by name avoids waiting out the real second; this time a
        // notification is showing, so it is reported as closed.
        manager.showNotification(4, {QStringLiteral("g"), QString(), QString(), 1});
        QMetaObject::invokeMethod(backend.data(), "onNotificationTimeout");
        QCOMPARE(closed.size(), 3);
        QCOMPARE(closed[2][0].toUInt(), 4u);
    }

    void trayGoneShowsNothingButEndsTheShownOne()
    {
        auto* tray = new QSystemTrayIcon;
        auto backend = QSharedPointer<QtTrayIconNotificationsManager>::create(tray);
        QtAppSystemNotificationsManager manager(backend);
        QSignalSpy closed(&manager, &QtAppSystemNotificationsManager::closed);
        manager.showNotification(1, {QStringLiteral("a"), QString(), QString(), 0});
        // The tray is deleted while notification 1 is showing, so the backend must cope with its
        // tray vanishing underneath it.
        delete tray;
        manager.showNotification(2, {QStringLiteral("b"), QString(), QString(), 0});
        // Only notification 1 is reported as closed. Notification 2 was never displayed, so it
        // gets no closed signal, and a later timeout adds none.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toUInt(), 1u);
        QVERIFY(!backend->isShown());
        QMetaObject::invokeMethod(backend.data(), "onNotificationTimeout");
        QCOMPARE(closed.size(), 1);
    }

    void launcherProgressThenHidden()
    {
        TEST_REQUIRE(testMissingSessionBus());
        TestDBusService listenerBus(QStringLiteral("org.test.Launcher"), QStringLiteral("/unused"));
        LauncherListener listener;
        // The empty service and path match any sender and any object, so the listener need not
        // know where the progress manager emits from.
        QVERIFY(listenerBus.connection().connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                 QStringLiteral("Update"), &listener,
                                                 SLOT(onUpdate(QString, QVariantMap))));
        LinuxAppTaskbarProgressUiManager progress(QDBusConnection::sessionBus());
        // The value is kept while hidden: 3 of 10 shows up as 0.3 in the first update, sent when
        // the progress becomes visible.
        progress.setProgress(3, 10); // hidden: nothing sent yet
        progress.setProgressState(true, false);
        // A negative total gives no usable fraction, so 0.0 is sent instead of a negative value.
        progress.setProgress(5, -1);
        progress.setProgressState(false, false);
        // Four calls give three updates, because the first was made while hidden.
        QTRY_COMPARE(listener.updates.size(), 3);
        QCOMPARE(listener.apps[0], QStringLiteral("application://vlt.desktop"));
        QCOMPARE(listener.updates[0].value(QStringLiteral("progress")).toDouble(), 0.3);
        QCOMPARE(listener.updates[0].value(QStringLiteral("progress-visible")).toBool(), true);
        QCOMPARE(listener.updates[1].value(QStringLiteral("progress")).toDouble(), 0.0);
        QCOMPARE(listener.updates[2].value(QStringLiteral("progress-visible")).toBool(), false);
    }

    void portalThemes_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("theme");
        // The portal's Read method returns the value inside two nested variants, so the fake
        // answers have to be wrapped twice as well.
        const auto wrapped = [](const QVariant& v) {
            return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(v))));
        };
        QTest::newRow("dark") << wrapped(uint(1)) << int(QtSystemTheme::Dark);
        QTest::newRow("light") << wrapped(uint(2)) << int(QtSystemTheme::Light);
        QTest::newRow("no preference") << wrapped(uint(0)) << int(QtSystemTheme::Unknown);
        // The text "dark" is not accepted in place of the number; a value of the wrong type counts
        // as unknown.
        QTest::newRow("wrong type") << wrapped(QStringLiteral("dark")) << int(QtSystemTheme::Unknown);
        // An invalid answer tells the test below to start no portal at all.
        QTest::newRow("no portal") << QVariant() << int(QtSystemTheme::Unknown);
    }

    void portalThemes()
    {
        TEST_REQUIRE(testMissingSessionBus());
        QFETCH(QVariant, answer);
        QFETCH(int, theme);
        // The reading blocks its thread, so the fake portal answers from another.
        QThread portalThread;
        portalThread.start();
        std::unique_ptr<TestDBusService> portal;
        if (answer.isValid()) {
            portal = std::make_unique<TestDBusService>(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"));
            portal->setReply(QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"), {answer});
            // The reply is set before the move, while the object still belongs to this thread.
            // Afterwards its calls are handled by the portal thread's event loop.
            portal->moveToThread(&portalThread);
        }
        // Runs on an early return from a failed check too. An object can only be pushed away from
        // the thread it lives in, so the portal thread itself hands the object back, and the
        // blocking call makes sure that is done before the loop quits. The thread must have
        // stopped before its QThread is destroyed, since destroying a running one aborts the
        // program.
        const auto stopThread = qScopeGuard([&] {
            if (portal)
                QMetaObject::invokeMethod(portal.get(), [&] { portal->moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
            portalThread.quit();
            portalThread.wait();
        });
        QtSystemThemeManager manager(QDBusConnection::sessionBus(), 1000);
        QCOMPARE(int(manager.theme()), theme);
        if (portal) {
            // One theme reading costs one portal call, made with the namespace and key checked
            // next.
            QCOMPARE(portal->calls().size(), 1);
            QCOMPARE(portal->calls()[0].arguments,
                     (QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}));
        }
    }

    void silentPortalTimesOutQuickly()
    {
        TEST_REQUIRE(testMissingSessionBus());
        TestDBusService portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                               QStringLiteral("/org/freedesktop/portal/desktop"));
        // The portal is present but leaves the call unanswered, unlike the case above where no
        // portal exists.
        portal.setSilent(QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        QtSystemThemeManager manager(QDBusConnection::sessionBus(), 300);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(manager.theme(), QtSystemTheme::Unknown);
        // The bound is far below the usual D-Bus reply timeout of about 25 seconds, so falling
        // back to that default would fail here.
        QVERIFY(timer.elapsed() < 2000);
    }

    void clipboardTextRoundTrips()
    {
        QtClipboardProxy proxy(QGuiApplication::clipboard());
        QSignalSpy changed(&proxy, &QtClipboardProxy::dataChanged);
        // The text is written through the property system by name, so this also fails if the
        // property is missing or read-only.
        QVERIFY(proxy.setProperty("text", QStringLiteral("magnet:?xt=urn:btih:abc")));
        // One write may be announced more than once, so only a minimum is checked.
        QTRY_VERIFY(changed.size() >= 1);
        QCOMPARE(proxy.property("text").toString(), QStringLiteral("magnet:?xt=urn:btih:abc"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("magnet:?xt=urn:btih:abc"));
    }

    void foregroundWindowTakesTheFocus()
    {
        // A null window has to be accepted and ignored.
        forceForegroundWindow(nullptr);
        // Focus changes need a real window system. On another platform the test starts itself
        // again under xvfb-run; the child runs with xcb and skips this branch, so it does not
        // start a further child.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
            TEST_REQUIRE(testMissing(xvfbRun.isEmpty(), "needs xvfb-run"));
            // The same test again, in a real X server.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The -a option picks a free display number, which keeps parallel runs from colliding.
            QStringList args{QStringLiteral("-a"), QCoreApplication::applicationFilePath()};
            // The shared test program takes the test's name first.
            if (QCoreApplication::applicationFilePath().endsWith(QLatin1String("_tests")))
                args << QStringLiteral("tst_desktopservices");
            child.start(xvfbRun, args << QStringLiteral("foregroundWindowTakesTheFocus"));
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            // The exit code alone is not enough, since a skipped test also ends with 0; the PASS
            // line proves that the child really ran the checks.
            QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : TestDesktopServices::foregroundWindowTakesTheFocus"),
                     output.constData());
            return;
        }
        QWindow front;
        QWindow behind;
        // Both windows get the same geometry and are shown in this order, so front is opened on
        // top of behind.
        for (QWindow* w : {&behind, &front}) {
            w->setGeometry(50, 50, 200, 150);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        front.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &front);
        forceForegroundWindow(&behind);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &behind);
        // Creating and then destroying leaves a valid QWindow object with no native window behind
        // it. Passing it must leave the focus where it was.
        QWindow destroyed;
        destroyed.create();
        destroyed.destroy();
        forceForegroundWindow(&destroyed);
        // Gives a wrong focus change time to show before the check.
        QTest::qWait(50);
        QCOMPARE(QGuiApplication::focusWindow(), &behind);
    }
};

// The tray icon, clipboard and windows need a full GUI application object, not just a core one.
QTEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
