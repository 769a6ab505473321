/*
 * Runs the real vlt program against a tray watcher on the session bus and an Xvfb display, then
 * reads its tray item back over D-Bus as a panel would. One test starts it hidden, checks the
 * item's properties, picture and menu, and quits it from the menu; the other quits while a
 * download without resume support runs, expecting a refusal and then a consent. In both, the
 * watcher is set up before vlt starts, and the service name taken from vlt's
 * RegisterStatusNotifierItem call is the address for the later property reads and menu clicks.
 */
#include "loopbackservicesaddress.h"
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "fakelogin1manager.h"
#include "testdbusservice.h"
#include "vltprocessfixture.h"
#include "testrequiredtools.h"

namespace {
// The same string serves as the watcher's bus name and as its interface name.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// What Qt reads of a watcher before it offers a tray item: its interface and
// that a host (a panel) is registered.
const char* const WatcherXml =
    "<node><interface name=\"org.kde.StatusNotifierWatcher\">"
    "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
    "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
    "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
    "</interface></node>";

// One row of the tray menu: the label is compared with the expected text, the id is what
// clickMenuEntry sends back to choose the row.
struct MenuEntry
{
    int id = 0;
    QString label; // "-" for a separator
};

// A com.canonical.dbusmenu layout (ia{sv}av): the top entry's children in order.
QList<MenuEntry> readMenuChildren(const QDBusArgument& layout)
{
    QList<MenuEntry> entries;
    int id = 0;
    QVariantMap properties;
    // Reading moves the argument's position, so these calls must follow the signature exactly:
    // open the structure, take id and properties, open the array of children, and close both in
    // reverse order.
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        // Each child comes wrapped in a variant. Its structure has no Qt type registered here, so
        // the content stays an undecoded QDBusArgument with a read position of its own.
        const QDBusArgument childArg = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        childArg.beginStructure();
        childArg >> childId >> childProperties;
        // Only separators carry this type value; an entry without the property gives an empty
        // string and is read as a labelled row.
        const bool separator = childProperties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        entries.append({childId, separator ? QStringLiteral("-") : childProperties.value("label").toString()});
        // Nested children are not expected in this menu: left unread, but the
        // structure is closed, or its reader is never freed.
        childArg.endStructure();
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

// Pictures (a(iiay), ARGB in network order) by their width, read from where
// the argument stands.
QHash<int, QByteArray> readPixmaps(const QDBusArgument& arg)
{
    QHash<int, QByteArray> pictures;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> w >> h >> pixels;
        arg.endStructure();
        // Keyed by width, so of two pictures equally wide the later one stays.
        pictures.insert(w, pixels);
    }
    arg.endArray();
    return pictures;
}

// The tool tip (s a(iiay) s s): its title.
QString readToolTipTitle(const QDBusArgument& tip)
{
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    // The pictures are read only to get past them: readPixmaps works on the same argument and
    // leaves it standing at the title.
    readPixmaps(tip);
    tip >> title >> text;
    tip.endStructure();
    return title;
}

// Four bytes a pixel, row after row: at width 32, pixel (3, 16) starts at byte 4 * (16 * 32 + 3) =
// 2060. An x beyond the width gives a pixel of another row, and a place past the end gives an
// empty array.
QByteArray argbAt(const QByteArray& pixels, int width, int x, int y)
{
    return pixels.mid(4 * (y * width + x), 4);
}

// Reads one property of the tray item with the standard Get call, blocking for up to 5 seconds. An
// error, a timeout or a reply without arguments gives an invalid QVariant.
QVariant itemProperty(const QString& service, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get answers with a variant around the value. Unwrapped once, a plain type is ready to use,
    // while an unregistered structure or array is still a QDBusArgument to be read by hand.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The watcher's answers that make Qt offer a tray item and register it.
void serveWatcher(TestDBusService& watcher)
{
    watcher.setAnswer(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"),
                      [](const QDBusMessage& call) { return call.createReply(QString::fromLatin1(WatcherXml)); });
    watcher.setDBusProperty(WatcherService, QStringLiteral("IsStatusNotifierHostRegistered"), true);
    watcher.setDBusProperty(WatcherService, QStringLiteral("ProtocolVersion"), 0);
    // An empty reply is enough to accept the item. The call's argument is where the tests learn
    // the item's service name.
    watcher.setReply(WatcherService, QStringLiteral("RegisterStatusNotifierItem"), {});
}

// The item's menu once it has at least `atLeast` entries; empty when it
// does not get there.
QList<MenuEntry> trayMenu(const QString& service, const QString& menuPath, int atLeast)
{
    QList<MenuEntry> menu;
    // The menu reaches the bus once the chain has finished.
    QTest::qWaitFor([&] {
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menuPath, MenuInterface, "GetLayout");
        // Parent 0 is the menu's root, depth -1 asks for all levels below it, and the empty name
        // list asks for all properties.
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
        // The reply holds a revision number and then the layout. An error or a shorter reply means
        // the menu is not there yet, and false makes qWaitFor ask again.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return false;
        // Each poll replaces the whole list, so rows of a half-built menu do not mix with later
        // ones.
        menu = readMenuChildren(reply.arguments().at(1).value<QDBusArgument>());
        return menu.size() >= atLeast;
    }, 20000);
    // After a timeout the list may hold fewer rows than asked for; it is dropped, so that callers
    // need to test only for empty.
    return menu.size() >= atLeast ? menu : QList<MenuEntry>();
}

// True says only that vlt answered the event, not that the row's action is done: callers wait for
// its effect themselves.
bool clickMenuEntry(const QString& service, const QString& menuPath, int id)
{
    QDBusMessage click = QDBusMessage::createMethodCall(service, menuPath, MenuInterface, "Event");
    // The data argument must travel as a D-Bus variant, hence the QDBusVariant around a string
    // that a click has no use for. The timestamp is unsigned in the interface, so a plain 0 would
    // have the wrong type.
    click << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << uint(0);
    return QDBusConnection::sessionBus().call(click, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// An X server of its own: the display that Xvfb chose.
class OwnXServer
{
public:
    // Waits up to about 10 seconds for the display number. An Xvfb that cannot start or stays
    // silent leaves display() empty, which callers must check before using it.
    OwnXServer()
    {
        // With -displayfd the server picks a free display and writes its number to the given
        // descriptor, here standard output, so runs side by side do not fight over one number.
        m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!m_process.waitForStarted())
            return;
        QElapsedTimer timer;
        timer.start();
        while (m_display.isEmpty() && timer.elapsed() < 10000) {
            m_process.waitForReadyRead(200);
            m_output += m_process.readAllStandardOutput();
            // The number may come in pieces, so it is taken only once its newline is there: "9"
            // and then "9\n" make ":99", where reading early would give ":9".
            if (m_output.contains('\n'))
                m_display = QStringLiteral(":") + QString::fromLatin1(m_output.trimmed());
        }
    }
    // Asks the server to end and gives it 5 seconds to clean up its display; QProcess kills what
    // is still running when it is destroyed.
    ~OwnXServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_display;
};

// Relative to the test's own folder, not the working directory: a test in build/tests looks for
// build/bin/vlt.
QString vltProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin/vlt"));
}

// vlt's windows on the display that are mapped.
QByteArray visibleWindowsOf(const QString& display, qint64 pid)
{
    QProcess search;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    search.setProcessEnvironment(env);
    // xdotool prints the window ids it finds, so empty output stands for no mapped window. Output
    // is also empty when the tool cannot run, so the caller has to require xdotool first.
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)});
    search.waitForFinished(10000);
    return search.readAllStandardOutput().trimmed();
}
} // namespace

class TstVltTrayItem : public QObject
{
    Q_OBJECT

private slots:
    void hiddenStartRegistersItsTrayItem()
    {
        TEST_REQUIRE(testMissingTools({QStringLiteral("Xvfb"), QStringLiteral("xdotool")}));
        TEST_REQUIRE(testMissingSessionBus());
        QVERIFY(QFileInfo(vltProgram()).isExecutable());

        TestDBusService watcher(WatcherService, QStringLiteral("/StatusNotifierWatcher"));
        QVERIFY(watcher.isRegistered());
        serveWatcher(watcher);

        OwnXServer x;
        QVERIFY2(!x.display().isEmpty(), "Xvfb tells its display");

        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // The crash handler's dumps folder goes with the home.
        QDir().mkpath(home.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
        // Overrides a platform inherited from the caller's environment, such as offscreen, with
        // which no window would reach the Xvfb display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        // Qt's choice of platform theme depends on this variable; without it the result does not
        // vary with the desktop the test is run from.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        // The path lies under the XDG_DATA_HOME set above, and the file is written before vlt
        // starts, so the setting is in place from its first read.
        LoopbackServicesAddress::writeSetting(home.filePath(QStringLiteral("data/Ombrix/Veltrane/settings.ini")),
                                              "http://127.0.0.1:9/");
        QProcess vlt;
        vlt.setProcessEnvironment(env);
        // Both outputs go into one stream, so the failure message of the registration wait below
        // shows everything vlt printed.
        vlt.setProcessChannelMode(QProcess::MergedChannels);
        vlt.start(vltProgram(), {QStringLiteral("--hidden")});
        QVERIFY(vlt.waitForStarted());
        // Runs also when a failed check returns early. Declared last, it ends vlt before the home
        // folder, the X server and the watcher are torn down.
        auto stopVlt = qScopeGuard([&vlt] {
            if (vlt.state() != QProcess::NotRunning) {
                vlt.kill();
                vlt.waitForFinished(10000);
            }
        });

        QVERIFY2(QTest::qWaitFor([&] { return !watcher.calls(QStringLiteral("RegisterStatusNotifierItem")).isEmpty(); },
                                 60000),
                 vlt.readAll().constData());
        const QString service = watcher.calls(QStringLiteral("RegisterStatusNotifierItem")).first().arguments.value(0).toString();
        // Qt registers the item under its connection's own name.
        QCOMPARE(qint64(QDBusConnection::sessionBus().interface()->servicePid(service).value()), vlt.processId());

        const QVariant tip = itemProperty(service, QStringLiteral("ToolTip"));
        // An invalid reply or a plain value fails here, before it is read as a structure.
        QVERIFY(tip.canConvert<QDBusArgument>());
        QCOMPARE(readToolTipTitle(tip.value<QDBusArgument>()), QString("Veltrane"));
        QCOMPARE(itemProperty(service, QStringLiteral("Status")).toString(), QString("Active"));

        QCOMPARE(itemProperty(service, QStringLiteral("Title")).toString(), QString("Veltrane"));
        // Nothing runs: the idle picture, a white ring on the blue plate.
        const QHash<int, QByteArray> pictures = readPixmaps(itemProperty(service, QStringLiteral("IconPixmap")).value<QDBusArgument>());
        QCOMPARE(pictures.keys().size(), 2);
        QVERIFY(pictures.contains(16));
        const QByteArray idle = pictures.value(32);
        // 32 rows of 32 pixels at 4 bytes make 4096 bytes; with that size both offsets read below
        // lie inside the picture.
        QCOMPARE(idle.size(), 32 * 32 * 4);
        QCOMPARE(argbAt(idle, 32, 16, 16), QByteArray("\xff\xff\xff\xff"));
        // Bytes are alpha, red, green, blue. White reads the same in any order, so it is this blue
        // that proves the order: reversed, it would begin with b0.
        QCOMPARE(argbAt(idle, 32, 3, 16), QByteArray("\xff\x2b\x6c\xb0"));
        // The item names its own menu object; GetLayout and Event must go to this path on the same
        // service.
        const QString menuPath = itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        const QList<MenuEntry> menu = trayMenu(service, menuPath, 6);
        QVERIFY(!menu.isEmpty());
        QStringList labels;
        for (const MenuEntry& entry : menu)
            labels << entry.label;
        QCOMPARE(labels, (QStringList{"Show main window", "-", "Add download", "-", "Preferences...", "-",
                                      "Check for updates...", "About Veltrane", "Quit"}));

        // Started hidden: the tray is the only thing shown.
        QVERIFY(visibleWindowsOf(x.display(), vlt.processId()).isEmpty());

        // Reads all log files afresh on each call, so it can be polled while vlt writes, and gives
        // an empty text until a file exists. The order of the files is not fixed, so callers look
        // for text and not for its place.
        const auto logText = [&home] {
            QStringList lines;
            QDirIterator logs(home.filePath(QStringLiteral("data/Ombrix/Veltrane/logs")), {QStringLiteral("*.txt")},
                              QDir::Files, QDirIterator::Subdirectories);
            while (logs.hasNext()) {
                QFile file(logs.next());
                if (file.open(QIODevice::ReadOnly))
                    lines << QString::fromUtf8(file.readAll());
            }
            return lines.join(QLatin1Char('\n'));
        };
        // The tray shows before the start ends, and a Quit during the start takes the
        // shorter road: the full shutdown is asked of a started program.
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("[AppModule]: all modules started")), 60000);

        // The tray's Quit ends the program, with nothing that would be lost.
        QVERIFY(clickMenuEntry(service, menuPath, menu.last().id));
        QVERIFY2(vlt.waitForFinished(60000), "the tray's Quit ends vlt");
        // Checked before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(vlt.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vlt.exitCode(), 0);
        // Read again after the exit, so that the shutdown lines are in it.
        const QString text = logText();
        QVERIFY(text.contains(QStringLiteral("[AppMiscUiModule]: initialize(1) finished")));
        // No notification service on this bus: the tray's balloons serve.
        QVERIFY(!text.contains(QStringLiteral("[QtAppSystemNotificationsModule]: no notification service")));
        QVERIFY(!text.contains(QStringLiteral("no download notifications")));
        QVERIFY2(text.contains(QStringLiteral("[AppFullShutDownManager]: shutdown: ")), qPrintable(text.right(3000)));
    }

    // The tray's Quit while a download that cannot resume runs: the shell is
    // asked with the running work; a no keeps vlt running, a yes ends it.
    void quitWhileUnresumableWorkRunsAsksFirst()
    {
        TEST_REQUIRE(testMissingTools({QStringLiteral("Xvfb")}));
        TEST_REQUIRE(testMissingSessionBus());
        TestDBusService watcher(WatcherService, QStringLiteral("/StatusNotifierWatcher"));
        QVERIFY(watcher.isRegistered());
        serveWatcher(watcher);
        // logind on the private bus, standing in for the system bus.
        FakeLogin1Manager login1;
        QVERIFY(login1.service.isRegistered());
        OwnXServer x;
        QVERIFY2(!x.display().isEmpty(), "Xvfb tells its display");

        VltUser user;
        // vlt looks for logind on the system bus; with the session bus address in its place, those
        // calls reach login1 in this process.
        user.setEnv(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        user.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        user.setEnv(QStringLiteral("DISPLAY"), x.display());
        user.setEnv(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        TrickleWww www(user.path(QStringLiteral("trickle.py")));
        QVERIFY2(!www.base().isEmpty(), "the trickle server listens");
        // base() is usable only once the server listens, hence the check before it; the same
        // server also gives the slow download below.
        user.setServicesBaseUrl(www.base());
        QFile shell(user.path(QStringLiteral("quitshell.qml")));
        QVERIFY(shell.open(QIODevice::WriteOnly) && shell.write(QuitShellQml) > 0);
        // Closing flushes the text to disk before vlt opens the file by its name.
        shell.close();

        auto vlt = user.start({QStringLiteral("--hidden"),
                               QStringLiteral("--qurl=") + QUrl::fromLocalFile(shell.fileName()).toString()});
        auto stopVlt = qScopeGuard([&vlt] {
            if (vlt->state() != QProcess::NotRunning) {
                vlt->kill();
                vlt->waitForFinished(10000);
            }
        });
        // Wait for the start to end first: a Quit during the start would not go through the full
        // shutdown that this test checks.
        QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
        QVERIFY(QTest::qWaitFor([&] { return !watcher.calls(QStringLiteral("RegisterStatusNotifierItem")).isEmpty(); },
                                20000));
        const QString service = watcher.calls(QStringLiteral("RegisterStatusNotifierItem")).first().arguments.value(0).toString();
        const QString menuPath = itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const QList<MenuEntry> menu = trayMenu(service, menuPath, 6);
        QVERIFY(!menu.isEmpty());
        QCOMPARE(menu.last().label, QString("Quit"));

        // A value the check below does not accept, so a run that sets no exit code fails.
        int exitCode = -2;
        QVERIFY(user.run({QStringLiteral("-s"), www.base() + QStringLiteral("slow.bin")}, 40000, exitCode));
        QCOMPARE(exitCode, 0);
        // Running without resume support: the guard holds off a shutdown.
        const auto shutdownInhibits = [&] {
            // Gives positions in login1.inhibits(), because otherEndClosed takes such a position.
            // Calls of another kind are passed over but still counted: sleep, shutdown, sleep,
            // shutdown gives 1 and 3.
            QList<int> found;
            const auto calls = login1.inhibits();
            for (int i = 0; i < calls.size(); ++i)
                if (calls[i].arguments.value(0).toString() == QLatin1String("shutdown"))
                    found.append(i);
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!shutdownInhibits().isEmpty(), 20000);
        // The guard lets go while the download makes its file; past that, the
        // transfer runs and the last hold is the one kept.
        QTRY_VERIFY_WITH_TIMEOUT(user.downloadHasData(QStringLiteral("slow.bin")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(user.guardHoldsOffShutdown(), 20000);
        // A logind lock is a file descriptor and holds until its owner closes it, so a closed
        // other end means released. last() is looked up anew on each try, which lets a newer hold
        // take the place of a released one.
        QTRY_VERIFY_WITH_TIMEOUT(!login1.otherEndClosed(shutdownInhibits().last()), 20000);
        // Fixed from here on: the later checks must speak of this very hold. The list is not
        // empty, as the first wait above made sure.
        const int held = shutdownInhibits().last();
        // logind's arguments are what, who, why and mode; "block" holds a shutdown off until
        // release, where "delay" would only put it off for a while.
        QCOMPARE(login1.inhibits()[held].arguments,
                 (QVariantList{"shutdown", "Veltrane", "Downloads with no resume support (1).", "block"}));

        // The shell's console lines go to vlt's standard error.
        QByteArray shellOutput;
        // Fetches the output on each call, so it can be polled, and leaves it in shellOutput for
        // the warnings printed on failure.
        const auto shellSaid = [&](const QByteArray& text) {
            shellOutput = user.standardError(*vlt);
            return shellOutput.contains(text);
        };
        // A Quit before the shell listens is not asked about.
        QTRY_VERIFY_WITH_TIMEOUT(shellSaid("shell: listening"), 20000);
        QVERIFY(clickMenuEntry(service, menuPath, menu.last().id));
        // The result is kept and not verified at once, so that the shell's output can be printed
        // before the test stops.
        const bool asked = QTest::qWaitFor(
            [&] {
                return shellSaid("shell: asked 1: There are operations with no resume capability in "
                                 "progress:\n\nDownloads with no resume support (1).");
            },
            10000);
        if (!asked)
            user.warnLog(shellOutput);
        QVERIFY(asked);
        // Gives a shutdown that should not happen the time to show itself; checked at once, the
        // two absences below would prove nothing.
        QTest::qWait(500);
        QCOMPARE(vlt->state(), QProcess::Running);
        // -1 means that no log line holds the text.
        QCOMPARE(indexOfContaining(user.logLines(), QStringLiteral("[AppFullShutDownManager]: shutdown:")), -1);
        // Declined: the desktop is still held off.
        if (login1.otherEndClosed(held))
            user.warnLog(shellOutput);
        QVERIFY(!login1.otherEndClosed(held));

        QVERIFY(clickMenuEntry(service, menuPath, menu.last().id));
        // Polls the state instead of blocking, so this process's event loop keeps running while
        // vlt shuts down.
        QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
        QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
        QCOMPARE(vlt->exitCode(), 0);
        QVERIFY(shellSaid("shell: asked 2: "));
        // vlt has ended and can write no more, so a third question missing now is missing for
        // good.
        QVERIFY(!shellSaid("shell: asked 3: "));
        QVERIFY(login1.otherEndClosed(held));
        // Nothing asked logind again after the hold that was kept.
        QCOMPARE(shutdownInhibits().last(), held);
        const QStringList lines = user.logLines();
        QVERIFY(indexOfContaining(lines, QStringLiteral("[AppFullShutDownManager]: shutdown: ")) >= 0);
        // The line before shows that the shutdown began, this one that it ran to its end.
        QCOMPARE(lines.last(), QStringLiteral("Finished"));
    }
};

// Makes the application object whose event loop the waits run. The class is declared in this .cpp,
// so its moc output has to be included here for the Q_OBJECT code to link.
QTEST_MAIN(TstVltTrayItem)
#include "tst_vlttrayitem.moc"
