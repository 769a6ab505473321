/*
 * Checks how one key is watched and reported: a watcher polls a key source, and a task processor
 * answers with the watcher's state and pushes later changes through a sender. The first tests use
 * a fake source and drive the reads by hand, or with a very short timer, and read pushed frames
 * back from a pipe. The last two use the real X11 source, one without a usable display and one
 * with an Xvfb server that is stopped and started again. Both change DISPLAY and WAYLAND_DISPLAY
 * for the whole process, so they must put them back.
 */
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "bhtestframes.h"
#include "bhxvfb.h"
#include "console/consolemessagessender.h"
#include "keystate/keystatewatcher.h"
#include "keystate/x11keystatesource.h"
#include "tasks/omxvltbhipckeystatetaskprocessor.h"
#include "testrequiredtools.h"

namespace {

// A key the test presses by hand.
class KsFakeSource : public KeyStateSource
{
public:
    // The flag is shared so that a test can still move the key after the watcher has taken
    // ownership of the source.
    explicit KsFakeSource(std::shared_ptr<bool> pressed) : m_pressed(std::move(pressed)) {}
    bool isKeyPressed(int virtualKeyCode) override
    {
        ++reads;
        // Another key code reads as released, so a pressed result also proves that the watcher
        // passed on its own code.
        return virtualKeyCode == 45 && *m_pressed;
    }
    int reads = 0;

private:
    std::shared_ptr<bool> m_pressed;
};

// The frame expected for a change nobody asked about: its id is empty, while an answer carries the
// id of its task.
QByteArray ksPush(bool pressed)
{
    return bhBinaryFrame(QByteArray(R"({"error":"","id":"","isResponse":true,"keyCode":45,"pressed":)")
                         + (pressed ? "true" : "false") + R"(,"result":"","type":"key_state"})");
}

// The processor with a sender on a pipe and a watcher whose ticks the test drives.
struct KsHost
{
    KsHost()
    {
        // Non-blocking, so that pushed() returns on an empty pipe instead of hanging. If the pipe
        // fails, sender stays null.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0)
            sender = std::make_unique<ConsoleMessagesSender>(fds[1]);
        // An hour: only the test's reads tick.
        watcher.reset(new KeyStateWatcher(45, std::make_unique<KsFakeSource>(key), std::chrono::hours(1)));
        processor = std::make_unique<omxVltBhIpcKeyStateTaskProcessor>(sender.get(), watcher);
    }
    ~KsHost()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Drains the pipe, so each call returns just what was written since the last one. On an empty
    // pipe read() gives -1, which ends the loop.
    QByteArray pushed()
    {
        QByteArray out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        return out;
    }
    // With true the watcher reads the source now, in place of a timer tick; with false it returns
    // the state it already has.
    void tick() { watcher->isPressed(true); }
    QStringList answer(bool isRequest, const char* id = "k")
    {
        auto task = std::make_shared<omxVltBhIpcTask>();
        task->id = id;
        task->type = "key_state";
        task->isRequest = isRequest;
        QStringList answers;
        // The callback writes to a local list by reference, so it has to run before process()
        // returns. A list also shows an answer that is missing or given twice.
        processor->process(task, [&answers](std::shared_ptr<omxVltBhIpcTask>, std::shared_ptr<omxVltBhIpcTaskResponse> r) {
            answers << QString::fromStdString(r->toJson());
        });
        return answers;
    }

    int fds[2] = {-1, -1};
    std::shared_ptr<bool> key = std::make_shared<bool>(false);
    std::unique_ptr<ConsoleMessagesSender> sender;
    QSharedPointer<KeyStateWatcher> watcher;
    // Declared last and so destroyed first, before the watcher and the sender it was given.
    std::unique_ptr<omxVltBhIpcKeyStateTaskProcessor> processor;
};

} // namespace

class TestBhKeyState : public QObject
{
    Q_OBJECT
private slots:
    void pushesChangesOnlyAfterTheFirstTask();
    void answersWithTheLastTick();
    void timerPollsTheKey();
    void noSenderNoPush();
    void x11SourceWithoutADisplay();
    void x11SourceOutlivesItsDisplay();
};

void TestBhKeyState::pushesChangesOnlyAfterTheFirstTask()
{
    KsHost host;
    QVERIFY(host.sender);
    *host.key = true;
    // The watcher sees both changes, but no task has come yet, so nothing may reach the pipe.
    host.tick();
    *host.key = false;
    host.tick();
    QCOMPARE(host.pushed(), QByteArray());

    QCOMPARE(host.answer(true), QStringList(R"({"error":"","id":"k","isResponse":true,"keyCode":45,"pressed":false,)"
                                            R"("result":"","type":"key_state"})"));
    // The answer went to the callback; it must not be pushed as well.
    QCOMPARE(host.pushed(), QByteArray());
    *host.key = true;
    host.tick();
    // The key has not moved since the tick before, so the two ticks give one frame.
    host.tick();
    QCOMPARE(host.pushed(), ksPush(true));
    *host.key = false;
    host.tick();
    QCOMPARE(host.pushed(), ksPush(false));
    // Pressed and released between two ticks: unseen.
    *host.key = true;
    *host.key = false;
    // Each tick compares with the one before: released then, released now, so no change.
    host.tick();
    QCOMPARE(host.pushed(), QByteArray());
}

void TestBhKeyState::answersWithTheLastTick()
{
    KsHost host;
    *host.key = true;
    // Not yet ticked: the answer still says released.
    QCOMPARE(host.answer(false, "7"),
             QStringList(R"({"error":"","id":"7","isResponse":false,"keyCode":45,"pressed":false,"result":"","type":"key_state"})"));
    // The task above had isRequest false, yet it started the pushes just the same.
    host.tick();
    QCOMPARE(host.pushed(), ksPush(true));
    QCOMPARE(host.answer(true, "8"),
             QStringList(R"({"error":"","id":"8","isResponse":true,"keyCode":45,"pressed":true,"result":"","type":"key_state"})"));
    QCOMPARE(host.pushed(), QByteArray());
}

void TestBhKeyState::timerPollsTheKey()
{
    auto key = std::make_shared<bool>(true);
    auto source = std::make_unique<KsFakeSource>(key);
    // Kept before the move to read the counter later; valid as long as the watcher lives.
    KsFakeSource* fake = source.get();
    KeyStateWatcher watcher(45, std::move(source), std::chrono::milliseconds(5));
    // Read once at construction.
    QCOMPARE(fake->reads, 1);
    QVERIFY(watcher.isPressed(false));
    QSignalSpy changes(&watcher, &KeyStateWatcher::changed);
    *key = false;
    // Runs the event loop while it waits, which the watcher's timer needs to fire.
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(!watcher.isPressed(false));
    QVERIFY(fake->reads > 1);
    QCOMPARE(watcher.keyCode(), 45);
}

void TestBhKeyState::noSenderNoPush()
{
    KsHost host;
    // Starts the pushes, so the silence below comes from the lost sender and not from a missing
    // first task.
    host.answer(true);
    host.sender.reset();
    *host.key = true;
    host.tick();
    QCOMPARE(host.pushed(), QByteArray());
}

// No display to read, or Wayland's, whose native windows X never sees.
void TestBhKeyState::x11SourceWithoutADisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // A new source for each case, so that none carries over a connection from the case before.
    QVERIFY(!X11KeyStateSource().isKeyPressed(45));
    qputenv("DISPLAY", ":98765");
    QVERIFY(!X11KeyStateSource().isKeyPressed(45));
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QVERIFY(!X11KeyStateSource().isKeyPressed(45));
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    // qgetenv returns the same empty value for unset and empty, so an empty one is restored by
    // unsetting it.
    if (display.isEmpty())
        qunsetenv("DISPLAY");
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
}

// In this process: a source that ended or crashed at the loss would take the test program along.
void TestBhKeyState::x11SourceOutlivesItsDisplay()
{
    auto xvfb = std::make_unique<BhXvfb>();
    TEST_REQUIRE(testMissing(xvfb->display.isEmpty(), "Xvfb did not start"));
    // Copied because the server object is replaced below, and the new one must come up under the
    // same name.
    const QString display = xvfb->display;
    // Without xdotool only the key presses are left out; losing and reopening the display is still
    // tested.
    const bool canPress = !QStandardPaths::findExecutable("xdotool").isEmpty();
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    const QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", display.toLatin1());
    qunsetenv("WAYLAND_DISPLAY");
    // A failed QVERIFY returns from the function at once, so the environment is restored by a
    // guard and not by lines at the end.
    const auto restoreEnvironment = qScopeGuard([&] {
        qputenv("DISPLAY", oldDisplay);
        qputenv("WAYLAND_DISPLAY", oldWayland);
        if (oldDisplay.isEmpty())
            qunsetenv("DISPLAY");
        if (oldWayland.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
    });

    const auto reopenDelay = std::chrono::milliseconds(1000);
    X11KeyStateSource source(reopenDelay);
    QVERIFY(!source.isKeyPressed(45));
    // A read without a display is false too, so this check is what shows that the server was
    // reached.
    QVERIFY(source.isConnected());
    if (canPress) {
        QVERIFY(xvfb->xdotool("keydown"));
        QVERIFY(source.isKeyPressed(45));
    }

    // The key is still held down here when xdotool is present, so the false below also shows that
    // the last state is not kept.
    xvfb->stop(true);
    // Started before the read that sees the loss, so it never reads less than the time since it.
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    QVERIFY(!source.isKeyPressed(45));
    QVERIFY(!source.isConnected());
    // Nothing to reopen, and no try before the delay even once it is back.
    QVERIFY(!source.isKeyPressed(45));
    xvfb = std::make_unique<BhXvfb>(display);
    QCOMPARE(xvfb->display, display);
    // A loaded machine may take longer than the delay to start the server again.
    if (sinceLoss.elapsed() < reopenDelay.count() - 20) {
        QVERIFY(!source.isKeyPressed(45));
        QVERIFY(!source.isConnected());
    }

    // Waits the full delay again from here, so it has surely passed since the loss, however long
    // the restart took.
    QTest::qWait(int(reopenDelay.count()) + 50);
    QVERIFY(!source.isKeyPressed(45));
    QVERIFY(source.isConnected());
    if (canPress) {
        QVERIFY(xvfb->xdotool("keydown"));
        QVERIFY(source.isKeyPressed(45));
        QVERIFY(xvfb->xdotool("keyup"));
        QVERIFY(!source.isKeyPressed(45));
    }
    // An X server that ends politely is lost the same way.
    xvfb->stop(false);
    // The loss shows on a read, so the read comes before the connection check.
    QVERIFY(!source.isKeyPressed(45));
    QVERIFY(!source.isConnected());
}

QTEST_MAIN(TestBhKeyState)
#include "tst_bhkeystate.moc"
