/*
 * Checks which download events lead to a desktop notification, and with what title and text, by
 * running the real notifications module against a fake D-Bus service. Each test builds its own
 * rig, switches settings on through it, calls the handlers directly and reads back the recorded
 * Notify calls. Clicks travel the other way: the fake service emits ActionInvoked, and the test
 * watches for highlightDownloads. Notify calls pile up within a rig, so later comparisons in a
 * test include the earlier notifications.
 */
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "appsettings.h"
#include "core/appdownloadsnotifications.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/desktop/qtappsystemnotificationsmodule.h"
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"
#include "testdbusservice.h"
#include "testrequiredtools.h"

namespace {
const QString NotifyInterface = QStringLiteral("org.freedesktop.Notifications");

// A fake notification service on the private bus, the real notifications
// module over it, and downloads 1 to 3 titled "one", "two" and "three".
struct NotificationsRig
{
    NotificationsRig() : service(NotifyInterface, "/org/freedesktop/Notifications")
    {
        service.setAnswer(NotifyInterface, "Notify", [this](const QDBusMessage& call) {
            // Ids run 101, 102 and so on, so a test can name the first notification as 101 when it
            // simulates a click.
            return call.createReply(QVariant::fromValue(uint(100 + ++served)));
        });
        module.initialize(true);
        AbstractDownloadsInfosKeeper::InfosHash records;
        const QStringList titles{"one", "two", "three"};
        for (int i = 0; i < titles.size(); ++i) {
            auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            record->title = titles[i];
            // Keys are download ids starting at 1: titles[0], "one", belongs to id 1. Other ids,
            // such as 7 or 9, have no record.
            records.insert(i + 1, record);
        }
        infos->reset(records);
        notifications = QSharedPointer<AppDownloadsNotifications>::create(
            AppDownloadsNotifications::Sources{module.manager(), settings, infos});
    }
    // Runs before the members are destroyed, so the module shuts down while the service and the
    // manager's users still exist.
    ~NotificationsRig() { module.initialize(false); }

    void set(AppSettings::Setting setting, const char* value)
    {
        settings->setValue(AppSettings::settingName(setting), QString::fromLatin1(value));
    }
    // Title and text of each Notify call so far.
    QStringList shown(int atLeast)
    {
        // With atLeast 0 there is nothing to wait for. A timeout returns a marker text, which
        // makes the caller's comparison fail visibly.
        if (atLeast > 0 && !QTest::qWaitFor([&] { return service.calls("Notify").size() >= atLeast; }, 5000))
            return {"(timed out)"};
        // Gives a surplus notification time to arrive, so that tests can also prove that none was
        // sent.
        QTest::qWait(50);
        QStringList texts;
        // In the Notify call, argument 3 is the summary and argument 4 the body.
        for (const auto& call : service.calls("Notify"))
            texts << call.arguments[3].toString() + ": " + call.arguments[4].toString();
        return texts;
    }

    // Declared first, so it is built before the module that talks to it and destroyed after it.
    TestDBusService service;
    int served = 0;
    QtAppSystemNotificationsModule module;
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AppDownloadsNotifications> notifications;
};
} // namespace

class TstAppDownloadsNotifications : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TEST_REQUIRE(testMissingSessionBus());
    }

    void addedOnlyWithoutTheDialog()
    {
        NotificationsRig rig;
        QVERIFY(rig.service.isRegistered());
        rig.set(AppSettings::NotifyOfAddedDownloads, "1");
        rig.notifications->onDownloadAdded(2, false);
        rig.notifications->onDownloadAdded(9, true); // its record is gone
        rig.notifications->onDownloadAdded(2, true);
        // One entry proves that both the call with false and the one for id 9 stayed silent.
        QCOMPARE(rig.shown(1), QStringList{"Download added: two"});
        rig.set(AppSettings::NotifyOfAddedDownloads, "0");
        rig.notifications->onDownloadAdded(1, true);
        QCOMPARE(rig.shown(0).size(), 1);
    }

    void finishedTogetherIsOneNotificationThatHighlightsOnce()
    {
        NotificationsRig rig;
        rig.set(AppSettings::NotifyOfFinishedDownloads, "1");
        QSignalSpy highlight(rig.notifications.data(), &AppDownloadsNotifications::highlightDownloads);
        // Id 7 has no record and drops out; the others keep the order given, not id order, in both
        // the text and the highlight.
        rig.notifications->onDownloadsFinished({3, 7, 1, 2});
        QCOMPARE(rig.shown(1), QStringList{"Downloads complete: three\none\ntwo"});

        rig.service.emitSignal(NotifyInterface, "ActionInvoked", {uint(101), QStringLiteral("default")});
        QTRY_COMPARE(highlight.size(), 1);
        QCOMPARE(highlight[0][0].value<QList<qint64>>(), (QList<qint64>{3, 1, 2}));
        // The same click again must not highlight a second time.
        rig.service.emitSignal(NotifyInterface, "ActionInvoked", {uint(101), QStringLiteral("default")});
        rig.notifications->onNotificationClicked(4242); // not ours
        QTest::qWait(100);
        QCOMPARE(highlight.size(), 1);

        // Neither id has a record, so no empty notification may appear.
        rig.notifications->onDownloadsFinished({8, 9});
        QCOMPARE(rig.shown(0).size(), 1);
    }

    void failedFollowsItsSettingAndTheWindow()
    {
        NotificationsRig rig;
        rig.notifications->onDownloadsFailed({1}); // no default: off
        rig.set(AppSettings::NotifyOfFailedDownloads, "1");
        rig.set(AppSettings::NotifyOfDownloadsWhenAppInactiveOnly, "1");
        // The main window hidden, as after a start with --hidden: shown.
        QWindow window;
        rig.notifications->onDownloadsFailed({1});
        QCOMPARE(rig.shown(1), QStringList{"Download failed: one"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With the window exposed, the inactive-only setting suppresses these two, and the list
        // below still holds just the first failure.
        rig.notifications->onDownloadsFailed({2, 3});
        QCOMPARE(rig.shown(0), QStringList{"Download failed: one"});
    }

    void silentBrowserRequestFailureIsShownWhateverTheSettings()
    {
        NotificationsRig rig;
        // Only the third call has both an error text and a true last argument; dropping either one
        // keeps it silent. No setting is written here.
        rig.notifications->onFinishedProcessingIncomingDownload(5, false, true, {}, "The server refused the link", false);
        rig.notifications->onFinishedProcessingIncomingDownload(5, false, true, {}, QString(), true);
        rig.notifications->onFinishedProcessingIncomingDownload(5, false, true, {}, "The server refused the link", true);
        QCOMPARE(rig.shown(1), QStringList{"Download failed: The server refused the link"});
    }
};

QTEST_MAIN(TstAppDownloadsNotifications)
#include "tst_appdownloadsnotifications.moc"
