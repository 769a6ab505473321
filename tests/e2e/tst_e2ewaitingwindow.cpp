/*
 * Runs the real vlt on a private desktop and judges it by its log lines, a screenshot and the
 * windows xdotool finds. The first start only makes the database; the next one meets it locked, so
 * the waiting window can be caught before the main one. The test functions depend on their order:
 * the second uses the vlt that the first left running and ends it, and the third starts its own.
 * The log grows over all starts, so the checks count lines or search from a known index.
 */
#include <QtTest>

#include <QImage>

#include "e2edesktop.h"
#include "e2edatabaseholder.h"
#include "e2euser.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

// Limit in ms for one start to become ready, 120 s.
constexpr int WaitingStartMs = 120000;
const QString WaitingFrameLine = QStringLiteral("[AppStartupWindow]: the waiting window's first frame at monotonic");
const QString MainFrameLine = QStringLiteral("[AppQmlModule]: the main window's first frame at monotonic");
const QString WaitingHiddenLine = QStringLiteral("[AppModule]: the waiting window is hidden");
const QString DatabaseLoadedLine = QStringLiteral("[CommonAppCoreHelper]: app database is loaded successfully.");
// The waiting page's header and body in the light theme of the default interface.
constexpr QRgb WaitingHeader = 0xECEFF3;
constexpr QRgb WaitingBody = 0xFDFDFD;

// Counts lines, not occurrences: a line that holds the text twice counts once.
int linesContaining(const QStringList& lines, const QString& text)
{
    return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(text); }));
}

// First line at or after from that holds the text, or -1. The given from must not be negative;
// passing the index of an earlier event checks the order of two events.
int waitingLineIndex(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

} // namespace

// A user starts vlt over a database that opens slowly: a window that says it
// is loading comes at once, where the main window will be, and gives way to
// the main window; a hidden start and a second start show none.
class TestE2eWaitingWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWaitingWindowComesBeforeTheDatabaseOpens();
    void aSecondStartShowsNoWindowOfItsOwn();
    void aHiddenStartShowsNoWindow();

private:
    // The ids of the visible windows of the process.
    QStringList visibleWindowsOf(qint64 pid) const;

    // Destroyed from the last to the first, so the process and the user go before the desktop they
    // run on.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
};

// An empty list means no visible window, but also that xdotool did not finish within 10 s.
QStringList TestE2eWaitingWindow::visibleWindowsOf(qint64 pid) const
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    if (!xdotool.waitForFinished(10000))
        return {};
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestE2eWaitingWindow::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // A first start makes the database the next start finds held.
    auto first = m_user->start({QStringLiteral("--hidden")});
    // The number rises with each full start of this user's vlt: 1 here, then 2 and 3 in the tests
    // below.
    QVERIFY2(m_user->waitUntilReady(1, WaitingStartMs), qPrintable(m_user->logTail()));
    // This vlt has to end, or the next start would be a second start and would not open the
    // database.
    QVERIFY(e2eTerminate(*first));
}

// The last test leaves its vlt running, and so does a test that fails midway.
void TestE2eWaitingWindow::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eWaitingWindow::theWaitingWindowComesBeforeTheDatabaseOpens()
{
    // Another program holds the database for 4 s, within SQLite's 5 s wait:
    // the start waits on it on its main thread.
    E2eDatabaseHolder holder;
    QByteArray holderError;
    QVERIFY2(holder.start(m_user->dataDir() + QStringLiteral("/db.sqlite"), 4, &holderError), holderError.constData());
    // Started once the holder has the database, so it reads slightly less than the time held.
    QElapsedTimer held;
    held.start();
    m_vlt = m_user->start({});
    // Exactly one line also shows that the hidden first start did not log a waiting window.
    QTRY_VERIFY2_WITH_TIMEOUT(linesContaining(m_user->logLines(), WaitingFrameLine) == 1, qPrintable(m_user->logTail()),
                              20000);

    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("waiting.png"));
    QVERIFY(m_desktop->screenshot(shot));
    // 3500 ms leaves half a second of the 4 s hold. On a slow machine this is false, and the
    // checks that need a held database are left out.
    const bool stillHeld = held.elapsed() < 3500 && holder.isHolding();
    const QStringList early = m_user->logLines();
    // The search begins at the waiting window's line, since the first start has already logged a
    // loaded database.
    if (stillHeld)
        QVERIFY2(waitingLineIndex(early, DatabaseLoadedLine, waitingLineIndex(early, WaitingFrameLine)) < 0,
                 "the window is up while the database is held");
    const QImage image(shot);
    int header = 0;
    int body = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Drops the alpha byte, which the two colours do not have.
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            header += pixel == WaitingHeader ? 1 : 0;
            body += pixel == WaitingBody ? 1 : 0;
        }
    }
    // The full header has 910 * 108 = 98280 pixels and 72800 are asked for; the body has 910 * 502
    // = 456820 and 364000 are asked for. The rest is room for text and other drawing.
    if (stillHeld) {
        // The main window's default size: 910 by 610, its header 108 high.
        QVERIFY2(header > 910 * 80, qPrintable(QStringLiteral("%1 header pixels").arg(header)));
        QVERIFY2(body > 910 * 400, qPrintable(QStringLiteral("%1 body pixels").arg(body)));
    }
    QVERIFY(holder.finish(15000));

    QVERIFY2(m_user->waitUntilReady(2, WaitingStartMs), qPrintable(m_user->logTail()));
    QTRY_VERIFY2_WITH_TIMEOUT(linesContaining(m_user->logLines(), WaitingHiddenLine) == 1,
                              qPrintable(m_user->logTail()), 20000);
    const QStringList lines = m_user->logLines();
    const int waiting = waitingLineIndex(lines, WaitingFrameLine);
    const int mainFrame = waitingLineIndex(lines, MainFrameLine, waiting);
    QVERIFY2(waiting >= 0 && mainFrame > waiting, qPrintable(m_user->logTail()));
    // The required order is waiting frame, main frame, waiting window hidden, so the user is not
    // left without a window in between.
    QVERIFY2(waitingLineIndex(lines, WaitingHiddenLine, mainFrame) > mainFrame, "hidden after the main window's first frame");
    // The main window alone stays.
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsOf(m_vlt->processId()).size(), 1, 10000);
}

void TestE2eWaitingWindow::aSecondStartShowsNoWindowOfItsOwn()
{
    QVERIFY(m_vlt && m_vlt->state() == QProcess::Running);
    // The second process must end by itself with code 0 while the first keeps its single window.
    const E2eUser::Run second = m_user->run({}, 60000);
    QVERIFY2(second.ended && second.exitCode == 0, second.err.constData());
    QCOMPARE(linesContaining(m_user->logLines(), WaitingFrameLine), 1);
    QCOMPARE(visibleWindowsOf(m_vlt->processId()).size(), 1);
    QVERIFY(e2eTerminate(*m_vlt));
    // Cleared so that cleanupTestCase does not handle an ended process if the next start fails.
    m_vlt.reset();
}

void TestE2eWaitingWindow::aHiddenStartShowsNoWindow()
{
    // Earlier starts have logged such a line, so the count must stay the same, not be zero.
    const int before = linesContaining(m_user->logLines(), WaitingFrameLine);
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(3, WaitingStartMs), qPrintable(m_user->logTail()));
    QCOMPARE(linesContaining(m_user->logLines(), WaitingFrameLine), before);
    QVERIFY(visibleWindowsOf(m_vlt->processId()).isEmpty());
}

QTEST_MAIN(TestE2eWaitingWindow)
#include "tst_e2ewaitingwindow.moc"
