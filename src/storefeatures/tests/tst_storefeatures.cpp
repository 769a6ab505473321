/*
 * Loads the built storefeatures library with dlopen and tests it through its one entry point.
 * initTestCase() resolves the entry that the other slots call, so they depend on it. One slot
 * checks the shared object and the symbol table, one drives toasts against a fake notification
 * service on the session bus and plays the service's signals back, and one checks package
 * detection by changing environment variables, which a guard puts back.
 */
#include <QtTest>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include "qt/misc/notifications/baseuinotificationsmanager.h"
#include "qt/misc/omxconsumesvaevents.h"
#include "testdbusservice.h"
#include "windows/uwp/winuniversalappfeatures.h"
#include "testrequiredtools.h"

#include <dlfcn.h>

namespace {

const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotifyInterface = QStringLiteral("org.freedesktop.Notifications");

// With VLT_BIN_DIR unset this gives "/libstorefeatures.so", and initTestCase() then stops if no
// such file exists.
QString storeFeaturesLibrary()
{
    return qEnvironmentVariable("VLT_BIN_DIR") + QStringLiteral("/libstorefeatures.so");
}

// What the program's listener would get: the event's id and reason, from which raiser.
struct NotificationEventsRecorder : omxConsumesVaEvents
{
    struct Seen
    {
        omxRaisesVaEvents* raiser;
        quint32 id;
        int reason;
    };
    QList<Seen> seen;
    void onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event) override
    {
        if (const auto* e = dynamic_cast<const BaseUiNotificationsManager::NotificationEvent*>(event))
            seen.append({raiser, e->id, e->kind});
    }
};

// Restores the variables a test changes.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const QList<const char*>& names)
    {
        for (const char* name : names)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~EnvironmentGuard()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    // set is kept apart from value because qgetenv() gives an empty array both for an unset
    // variable and for one set to nothing.
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

}

class TestStoreFeatures : public QObject
{
    Q_OBJECT

private slots:
    // The file is checked before dlopen() so that a missing build is reported by its path. The
    // handle stays open for the whole run, since m_entry points into the library.
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(storeFeaturesLibrary()), qPrintable(storeFeaturesLibrary()));
        m_handle = ::dlopen(QFile::encodeName(storeFeaturesLibrary()).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_handle, ::dlerror());
        m_entry = reinterpret_cast<WinUniversalAppFeaturesEntry>(::dlsym(m_handle, "features"));
        QVERIFY(m_entry);
    }

    // Checks that repeated calls give the same object, that both forms of initialize() work, and
    // that "features" is the sole defined dynamic symbol.
    void oneObjectThatExportsAlone()
    {
        WinUniversalAppFeatures* features = m_entry();
        QVERIFY(features);
        QCOMPARE(m_entry(), features);
        // A second load of the same file is the same library and object.
        void* again = ::dlopen(QFile::encodeName(storeFeaturesLibrary()).constData(), RTLD_NOW | RTLD_LOCAL);
        // Loading a library that is already in memory only raises its reference count, so the
        // dlclose() below leaves the first handle and the object valid.
        QVERIFY(again);
        QCOMPARE(reinterpret_cast<WinUniversalAppFeaturesEntry>(::dlsym(again, "features"))(), features);
        ::dlclose(again);

        QVERIFY(features->initialize(true));
        QVERIFY(features->uninitialize());
        // initialize(false) answers with the state of the session bus, so the bus is checked first
        // to tell its absence from a fault in the library.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(features->initialize(false));
        QVERIFY(features->uninitialize());

        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        TEST_REQUIRE(testMissing(nm.isEmpty(), "nm is not installed: the export table is not checked"));
        QProcess list;
        list.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), storeFeaturesLibrary()});
        QVERIFY(list.waitForFinished(20000));
        QStringList exported;
        // A defined symbol prints as address, type and name, so "0000000000001139 T features"
        // gives three fields and the last is the name; the empty piece after the final newline
        // gives one field and is skipped.
        for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 3)
                exported << QString::fromLatin1(fields[2]);
        }
        QCOMPARE(exported, QStringList{QStringLiteral("features")});

        // The raisers' lock comes from the program's omxshared, not from a copy inside.
        QProcess undefined;
        undefined.start(nm, {QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--undefined-only"),
                             storeFeaturesLibrary()});
        QVERIFY(undefined.waitForFinished(20000));
        QVERIFY(undefined.readAllStandardOutput().contains("omxRaisesVaEvents::addListener"));
    }

    // The fake service answers Notify with its own ids, 101 onwards, while each manager counts its
    // own from 1. The test follows this mapping both ways, and checks that signals of foreign
    // origin or for a destroyed manager's toasts raise no event.
    void toastsThroughTheDesktopService()
    {
        TestDBusService server(NotifyService, NotifyPath);
        QVERIFY(server.isRegistered());
        int answered = 0;
        bool wrongAnswer = false;
        server.setAnswer(NotifyInterface, QStringLiteral("Notify"), [&](const QDBusMessage& call) {
            if (wrongAnswer)
                return call.createReply(QVariant(QStringLiteral("not an id")));
            // answered goes up only for good replies: the first two calls get 101 and 102, the
            // wrong answer uses no number, and the next good reply is 103.
            return call.createReply(QVariant::fromValue(uint(100 + ++answered)));
        });
        // Shares the object path but owns another bus name, so only the sender tells its signals
        // from the real ones.
        TestDBusService impostor(QStringLiteral("org.test.Impostor"), NotifyPath);

        WinUniversalAppFeatures* features = m_entry();
        std::unique_ptr<BaseUiNotificationsManager> first = features->createToastsNotificationsManager(L"Veltrane");
        std::unique_ptr<BaseUiNotificationsManager> second = features->createToastsNotificationsManager(L"Veltrane");
        QVERIFY(first && second && first != second);
        QCOMPARE(first->nextNotificationId(), 1u);
        QCOMPARE(first->nextNotificationId(), 2u);
        QCOMPARE(second->nextNotificationId(), 1u);
        QCOMPARE(first->nextNotificationId(), 3u);

        NotificationEventsRecorder firstEvents;
        NotificationEventsRecorder secondEvents;
        first->addListener(&firstEvents);
        second->addListener(&secondEvents);

        const std::string title = "Загрузка завершена ✓";
        const std::string message = "файл «ü».iso";
        first->showNotification(1, {title, message, "unused", 14});
        first->showNotification(2, {"b", "", "", 15});
        QTRY_COMPARE(server.calls(QStringLiteral("Notify")).size(), 2);
        const QVariantList args = server.calls(QStringLiteral("Notify"))[0].arguments;
        // Notify takes eight arguments: 0 is the application name, 3 the summary, 4 the body and 7
        // the timeout in milliseconds, where -1 leaves it to the server.
        QCOMPARE(args.size(), 8);
        QCOMPARE(args[0].toString(), QStringLiteral("Veltrane"));
        QCOMPARE(args[3].toString(), QString::fromStdString(title));
        QCOMPARE(args[4].toString(), QString::fromStdString(message));
        QCOMPARE(args[7].toInt(), -1);
        QCOMPARE(server.calls(QStringLiteral("Notify"))[1].arguments[7].toInt(), 25000);
        QTest::qWait(100); // the answers map 101 and 102 to our 1 and 2

        // Another sender, an id nobody showed and arguments of the wrong type change nothing.
        impostor.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        server.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(77), QStringLiteral("default")});
        server.emitSignal(NotifyInterface, QStringLiteral("NotificationClosed"), {QStringLiteral("101"), uint(1)});
        // That nothing arrives can't be waited for, so a fixed pause gives the signals time to
        // come before the list is found empty.
        QTest::qWait(200);
        QVERIFY(firstEvents.seen.isEmpty());

        server.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        QTRY_COMPARE(firstEvents.seen.size(), 1);
        QCOMPARE(firstEvents.seen[0].raiser, static_cast<omxRaisesVaEvents*>(first.get()));
        QCOMPARE(firstEvents.seen[0].id, 1u);
        QCOMPARE(firstEvents.seen[0].reason, 0);
        // The service sends close reason 2, but the event must carry 1, the manager's own mark for
        // a closing.
        server.emitSignal(NotifyInterface, QStringLiteral("NotificationClosed"), {uint(102), uint(2)});
        QTRY_COMPARE(firstEvents.seen.size(), 2);
        QCOMPARE(firstEvents.seen[1].id, 2u);
        QCOMPARE(firstEvents.seen[1].reason, 1);
        QVERIFY(secondEvents.seen.isEmpty());

        // A Notify answered with no id shows nothing that could come back.
        wrongAnswer = true;
        second->showNotification(1, {"c", "d", "", 0});
        QTRY_COMPARE(server.calls(QStringLiteral("Notify")).size(), 3);
        QTest::qWait(100);
        // 103 has not been given out yet, so this click must match no toast; the same number
        // becomes valid with the next Notify.
        server.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(103), QStringLiteral("default")});
        wrongAnswer = false;
        second->showNotification(2, {"e", "f", "", 0});
        QTRY_COMPARE(server.calls(QStringLiteral("Notify")).size(), 4);
        QTest::qWait(100); // 103 is the second's 2

        // The first gone, its toasts' signals reach nothing; the second goes on.
        first->removeListener(&firstEvents);
        first.reset();
        server.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        server.emitSignal(NotifyInterface, QStringLiteral("ActionInvoked"), {uint(103), QStringLiteral("default")});
        // Exactly one event is due, the click on 103. The pause after it shows that the one on 101
        // does not come late.
        QTRY_COMPARE(secondEvents.seen.size(), 1);
        QTest::qWait(100);
        QCOMPARE(secondEvents.seen.size(), 1);
        QCOMPARE(secondEvents.seen[0].id, 2u);
        QCOMPARE(firstEvents.seen.size(), 2);
        second->removeListener(&secondEvents);
    }

    void packagedOnlyInASandbox()
    {
        // Changing variables can't hide this file, so the unpackaged half of the test could not
        // hold here.
        if (QFileInfo::exists(QStringLiteral("/.flatpak-info")))
            QSKIP("runs inside a Flatpak sandbox");
        EnvironmentGuard guard({"SNAP", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"});
        std::unique_ptr<AbstractUwpAppInfo> info = m_entry()->createUwpAppInfo();
        QVERIFY(info);
        qunsetenv("SNAP");
        qputenv("XDG_DATA_HOME", "/tmp/vltdata");
        // XDG_DATA_HOME is set, yet outside a sandbox each folder number, in range or not, must
        // give an empty path.
        QVERIFY(!info->isPackaged());
        for (int folder : {-1, 0, 1, 2, 3})
            QVERIFY2(info->folderPath(folder).empty(), qPrintable(QString::number(folder)));

        qputenv("SNAP", "/snap/veltrane/7");
        qputenv("HOME", "/tmp/vlthome");
        qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: the default
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(info->isPackaged());
        QCOMPARE(info->folderPath(0), std::wstring(L"/tmp/vltdata"));
        QCOMPARE(info->folderPath(0), info->folderPath(0));
        QCOMPARE(info->folderPath(1), std::wstring(L"/tmp/vlthome/.config"));
        QCOMPARE(info->folderPath(2), std::wstring(L"/tmp/vlthome/.cache"));
        QVERIFY(info->folderPath(3).empty());
        QVERIFY(info->folderPath(-1).empty());
    }

private:
    void* m_handle = nullptr;
    WinUniversalAppFeaturesEntry m_entry = nullptr;
};

QTEST_MAIN(TestStoreFeatures)
#include "tst_storefeatures.moc"
