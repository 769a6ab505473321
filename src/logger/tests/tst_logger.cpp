#include <QtTest>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <pthread.h>
#include <unistd.h>

#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtapplogredactor.h"
#include "qtapploggerlifetime.h"
#include "qtapplogstream.h"

namespace {

quint64 currentThreadNumber()
{
    return quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList result;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(root).relativeFilePath(it.next());
    result.sort();
    return result;
}

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The only log file below the folder (empty text when there is not exactly one).
QString onlyLogText(const QString& root)
{
    const QStringList files = filesBelow(root);
    return files.size() == 1 ? readAll(root + QLatin1Char('/') + files.first()) : QString();
}

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old\n");
}

QString dayName(int daysFromToday)
{
    return QDateTime::currentDateTimeUtc().date().addDays(daysFromToday).toString(QStringLiteral("yyyy-MM-dd"));
}

// Runs a call in the thread of an object and waits for it: everything posted
// to that thread before has been handled then.
void drain(QObject* inThread)
{
    QMetaObject::invokeMethod(inThread, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace

class TstLogger : public QObject
{
    Q_OBJECT

private slots:
    void filtersByLevelAndCategory_data();
    void filtersByLevelAndCategory();
    void namesFilesByDayTimePidAndThread();
    void lineForm_data();
    void lineForm();
    void removesOnlyOldLogsOfItsBaseName();
    void keepZeroDaysRemovesEarlierFilesOfToday();
    void keepsFileItWritesOnRepeatedInitialize();
    void linesFromOtherThreadWaitForLoggerThread();
    void lifetimeStopWritesQueuedLines();
    void lifetimeStopWaitsForTheThreadsCleanUp();
    void lifetimeReadsLevelsFromIni_data();
    void lifetimeReadsLevelsFromIni();
    void redactsSecrets_data();
    void redactsSecrets();
    void noSecretReachesAnyLogFile();
};

void TstLogger::filtersByLevelAndCategory_data()
{
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<int>("level");
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("written");

    QTest::newRow("verbosity 0 drops level 1") << 0 << ~quint64(0) << 1 << quint64(1) << "x" << false;
    QTest::newRow("level 1 at verbosity 1") << 1 << ~quint64(0) << 1 << quint64(1) << "x" << true;
    QTest::newRow("level 4 at verbosity 3") << 3 << ~quint64(0) << 4 << quint64(1) << "x" << false;
    QTest::newRow("level 4 at verbosity 4") << 4 << ~quint64(0) << 4 << quint64(1) << "x" << true;
    QTest::newRow("bits 0x2, mask 0x1") << 4 << quint64(0x1) << 1 << quint64(0x2) << "x" << false;
    QTest::newRow("bits 0x2, mask all") << 4 << ~quint64(0) << 1 << quint64(0x2) << "x" << true;
    QTest::newRow("bits 0x3 share one bit") << 4 << quint64(0x2) << 1 << quint64(0x3) << "x" << true;
    QTest::newRow("highest bit") << 1 << quint64(1) << 1 << (quint64(1) << 63) << "x" << false;
    QTest::newRow("empty text") << 4 << ~quint64(0) << 1 << quint64(1) << "" << false;
}

void TstLogger::filtersByLevelAndCategory()
{
    QFETCH(int, verbosity);
    QFETCH(quint64, mask);
    QFETCH(int, level);
    QFETCH(quint64, bits);
    QFETCH(QString, text);
    QFETCH(bool, written);

    QTemporaryDir dir;
    QtAppLogger logger;
    QCOMPARE(logger.verbosityLevel(), 1);
    QCOMPARE(logger.categories(), ~quint64(0));
    logger.setVerbosityLevel(verbosity);
    logger.setCategories(mask);
    logger.log(1, 1, QStringLiteral("before initialize"));
    logger.initialize(dir.path(), QStringLiteral("app"), false, false, false, 1);
    logger.log(level, bits, text);
    logger.log(0, ~quint64(0), QStringLiteral("marker")); // level 0 passes every verbosity >= 0

    QCOMPARE(onlyLogText(dir.path()), written ? text + QStringLiteral("\nmarker\n") : QStringLiteral("marker\n"));
}

void TstLogger::namesFilesByDayTimePidAndThread()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString mainId = QString::number(currentThreadNumber());

    for (const bool perThread : {false, true}) {
        QTemporaryDir dir;
        const QString dayBefore = dayName(0);
        QtAppLogger logger;
        logger.initialize(dir.path() + QStringLiteral("/a/b/"), QStringLiteral("app"), perThread, false, false, 1);
        const QString dayAfter = dayName(0);

        quint64 workerId = 0;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            workerId = currentThreadNumber();
            logger.log(1, 1, QStringLiteral("from worker"));
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        logger.log(1, 1, QStringLiteral("from main"));
        QCoreApplication::processEvents(); // delivers the worker's re-posted line

        const QStringList files = filesBelow(dir.path() + QStringLiteral("/a/b"));
        QVERIFY2(!files.isEmpty(), "no log file");
        const QString day = files.first().section(QLatin1Char('/'), 0, 0);
        QVERIFY(day == dayBefore || day == dayAfter);
        const QString name = QStringLiteral("^%1/app_\\d{2}-\\d{2}-\\d{2}_pid%2_thread%3\\.txt$").arg(day, pid);

        if (!perThread) {
            QCOMPARE(files.size(), 1);
            QVERIFY2(QRegularExpression(name.arg(QStringLiteral("X"))).match(files.first()).hasMatch(),
                     qPrintable(files.first()));
            QCOMPARE(readAll(dir.path() + QStringLiteral("/a/b/") + files.first()),
                     QStringLiteral("from main\nfrom worker\n"));
            continue;
        }
        QCOMPARE(files.size(), 2);
        for (const auto& [id, line] : {std::pair{mainId, QStringLiteral("from main\n")},
                                       std::pair{QString::number(workerId), QStringLiteral("from worker\n")}}) {
            const QRegularExpression expected(name.arg(id));
            const auto it = std::find_if(files.begin(), files.end(),
                                         [&](const QString& f) { return expected.match(f).hasMatch(); });
            QVERIFY2(it != files.end(), qPrintable(files.join(QLatin1Char(' '))));
            QCOMPARE(readAll(dir.path() + QStringLiteral("/a/b/") + *it), line);
        }
    }
}

void TstLogger::lineForm_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("threadIds");
    QTest::addColumn<QString>("pattern"); // %1 = thread id

    const QString stamp = QStringLiteral("\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]");
    QTest::newRow("bare") << false << false << QStringLiteral("^\\[A\\]: one\ntwo\n$");
    QTest::newRow("time stamps") << true << false << QStringLiteral("^%1 \\[A\\]: one\ntwo\n$").arg(stamp);
    QTest::newRow("thread ids") << false << true << QStringLiteral("^\\[t:%1\\] \\[A\\]: one\ntwo\n$");
    QTest::newRow("both") << true << true << QStringLiteral("^%1\\[t:%2\\] \\[A\\]: one\ntwo\n$").arg(stamp, "%1");
}

void TstLogger::lineForm()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, threadIds);
    QFETCH(QString, pattern);

    QTemporaryDir dir;
    QtAppLogger logger;
    logger.initialize(dir.path(), QStringLiteral("app"), false, timestamps, threadIds, 1);
    logger.log(1, 1, QStringLiteral("[A]: one\ntwo")); // inner line breaks are kept as they are

    const QString text = onlyLogText(dir.path());
    const QString expected = pattern.contains(QLatin1String("%1")) ? pattern.arg(currentThreadNumber()) : pattern;
    QVERIFY2(QRegularExpression(expected).match(text).hasMatch(), qPrintable(text));
}

void TstLogger::removesOnlyOldLogsOfItsBaseName()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString live = QString::number(::getppid()); // the runner of this test outlives it
    const QString dead = QStringLiteral("999999999");  // above any pid the kernel hands out
    const auto own = [](const QString& pid) { return QStringLiteral("app_10-00-00_pid%1_threadX.txt").arg(pid); };

    const QString yesterday = dayName(-1), older = dayName(-5), future = dayName(3);
    touch(root + '/' + older + '/' + own(dead));
    touch(root + '/' + older + '/' + QStringLiteral("app_11-00-00_pid%1_thread77.txt").arg(dead));
    touch(root + '/' + yesterday + '/' + own(dead));
    touch(root + '/' + yesterday + '/' + own(live));
    touch(root + '/' + yesterday + '/' + QStringLiteral("other_10-00-00_pid1_threadX.txt"));
    touch(root + '/' + yesterday + '/' + QStringLiteral("app_ui_10-00-00_pid%1_threadX.txt").arg(dead));
    touch(root + '/' + yesterday + '/' + QStringLiteral("app.txt"));
    touch(root + '/' + future + '/' + own(dead));
    touch(root + '/' + dayName(0) + '/' + own(dead));
    touch(root + QStringLiteral("/notes/") + own(dead));
    touch(root + QStringLiteral("/2024-13-40/") + own(dead));
    touch(root + '/' + own(dead)); // the root itself is never cleaned

    QtAppLogger logger;
    logger.initialize(root, QStringLiteral("app"), false, false, false, 1);

    QStringList expected = {
        yesterday + '/' + own(live),
        yesterday + '/' + QStringLiteral("other_10-00-00_pid1_threadX.txt"),
        yesterday + '/' + QStringLiteral("app_ui_10-00-00_pid%1_threadX.txt").arg(dead),
        yesterday + '/' + QStringLiteral("app.txt"),
        future + '/' + own(dead),
        dayName(0) + '/' + own(dead),
        QStringLiteral("notes/") + own(dead),
        QStringLiteral("2024-13-40/") + own(dead),
        own(dead),
    };
    expected.sort();
    QCOMPARE(filesBelow(root), expected);
    QVERIFY(!QFileInfo::exists(root + '/' + older));
}

void TstLogger::keepZeroDaysRemovesEarlierFilesOfToday()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString today = dayName(0);
    touch(root + '/' + today + QStringLiteral("/app_01-00-00_pid999999999_threadX.txt"));

    QtAppLogger logger;
    logger.initialize(root, QStringLiteral("app"), false, false, false, 0);
    QVERIFY(!QFileInfo::exists(root + '/' + today)); // emptied, so removed

    logger.log(1, 1, QStringLiteral("new"));
    const QStringList files = filesBelow(root);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith(today + QLatin1Char('/')));
    QCOMPARE(readAll(root + '/' + files.first()), QStringLiteral("new\n"));
}

void TstLogger::keepsFileItWritesOnRepeatedInitialize()
{
    QTemporaryDir dir;
    QtAppLogger logger;
    logger.initialize(dir.path(), QStringLiteral("app"), false, false, false, 0);
    logger.log(1, 1, QStringLiteral("first"));
    logger.initialize(dir.path(), QStringLiteral("app"), false, false, false, 0);
    logger.log(1, 1, QStringLiteral("second"));
    QCOMPARE(onlyLogText(dir.path()), QStringLiteral("first\nsecond\n"));
}

void TstLogger::linesFromOtherThreadWaitForLoggerThread()
{
    QTemporaryDir dir;
    QThread loggerThread;
    loggerThread.start();
    auto logger = std::make_unique<QtAppLogger>();
    logger->moveToThread(&loggerThread);

    logger->log(1, 1, QStringLiteral("dropped: before initialize"));
    QSemaphore blocked, release;
    QMetaObject::invokeMethod(logger.get(), [&] { blocked.release(); release.acquire(); });
    QVERIFY(blocked.tryAcquire(1, 5000));

    logger->initialize(dir.path(), QStringLiteral("app"), false, false, true, 1);
    logger->log(1, 1, QStringLiteral("one"));
    logger->log(1, 1, QStringLiteral("two"));
    QVERIFY(filesBelow(dir.path()).isEmpty());

    release.release();
    drain(logger.get());
    const QString tag = QStringLiteral("[t:%1] ").arg(currentThreadNumber());
    QCOMPARE(onlyLogText(dir.path()), tag + QStringLiteral("one\n") + tag + QStringLiteral("two\n"));

    logger.release()->deleteLater();
    loggerThread.quit();
    QVERIFY(loggerThread.wait(5000));
}

void TstLogger::lifetimeStopWritesQueuedLines()
{
    QTemporaryDir dir;
    QtAppLoggerLifetime lifetime;
    QtAppLoggerLifetime::Options options;
    options.logsDir = dir.path();
    options.baseName = QStringLiteral("VLT");
    options.logTimestamps = false;
    options.logThreadIds = false;
    options.verbosityLevel = 4;
    options.categories = 0x3;
    lifetime.start(options);

    QtAppLogger* logger = QtAppDefaultLogger::instance();
    QVERIFY(logger);
    QCOMPARE(logger->verbosityLevel(), 4);
    QCOMPARE(logger->categories(), quint64(0x3));
    QCOMPARE(logger->thread()->objectName(), QStringLiteral("Logger thread"));

    const int count = 2000;
    std::unique_ptr<QThread> worker(QThread::create([] {
        for (int i = 0; i < count; ++i)
            OMX_LOG(4, 0x2) << "w" << i;
    }));
    worker->start();
    for (int i = 0; i < count; ++i)
        OMX_LOG_DEFAULT << "[Main]: " << i;
    OMX_ASSERT(1 + 1 == 3);
    QVERIFY(worker->wait(5000));
    lifetime.stop();
    QVERIFY(!QtAppDefaultLogger::instance());

    const QStringList lines = onlyLogText(dir.path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 * count + 1);
    QStringList mainLines, workerLines;
    for (const QString& line : lines)
        (line.startsWith(QLatin1Char('w')) ? workerLines : mainLines) << line;
    QCOMPARE(workerLines.first(), QStringLiteral("w0"));
    QCOMPARE(workerLines.last(), QStringLiteral("w%1").arg(count - 1));
    QCOMPARE(mainLines.at(count - 1), QStringLiteral("[Main]: %1").arg(count - 1));
    QVERIFY2(mainLines.last().startsWith(QStringLiteral("ASSERTION FAILED: 1 + 1 == 3, ")), qPrintable(mainLines.last()));
    QVERIFY(mainLines.last().contains(QStringLiteral("tst_logger.cpp,")));

    lifetime.stop(); // a second stop is harmless
}

// The program exits right after its logger stops: the logger thread's own
// clean-up (made slow here, as a loaded machine makes it) is over by then.
void TstLogger::lifetimeStopWaitsForTheThreadsCleanUp()
{
    static std::atomic<bool> cleanedUp{false};
    static pthread_key_t key;
    QCOMPARE(pthread_key_create(&key, [](void*) {
        QThread::msleep(400);
        cleanedUp = true;
    }), 0);
    QTemporaryDir dir;
    QtAppLoggerLifetime lifetime;
    QtAppLoggerLifetime::Options options;
    options.logsDir = dir.path();
    options.baseName = QStringLiteral("VLT");
    lifetime.start(options);
    pid_t tid = 0;
    QMetaObject::invokeMethod(QtAppDefaultLogger::instance(), [&tid] {
        pthread_setspecific(key, &key);
        tid = ::gettid();
    }, Qt::BlockingQueuedConnection);
    lifetime.stop();
    QVERIFY(cleanedUp);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(tid)));
    pthread_key_delete(key);
}

void TstLogger::lifetimeReadsLevelsFromIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("level");
    QTest::addColumn<quint64>("categories");

    QTest::newRow("absent") << QByteArray() << 1 << quint64(1);
    QTest::newRow("numbers") << QByteArray("logVerbosityLevel=4\nlogCategories=18446744073709551615\n") << 4
                             << ~quint64(0);
    QTest::newRow("not numbers") << QByteArray("logVerbosityLevel=loud\nlogCategories=all\n") << 1 << quint64(1);
}

void TstLogger::lifetimeReadsLevelsFromIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, level);
    QFETCH(quint64, categories);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();

    QtAppLoggerLifetime::Options options;
    options.verbosityLevel = 7;
    options.categories = 7;
    QtAppLoggerLifetime::readLevelsFromIni(path, options);
    QCOMPARE(options.verbosityLevel, level);
    QCOMPARE(options.categories, categories);
}

namespace {

struct LoggedSecret
{
    const char* line;
    const char* secret;
    // What stays readable around it.
    const char* kept;
};

const LoggedSecret kLoggedSecrets[] = {
    {"[WwwDownloader]: GET https://alice:s3cr3t-pw@example.test:8443/file.bin", "s3cr3t-pw",
     "https://***@example.test:8443/file.bin"},
    {"url ftp://bob@files.test/x and http://carol:tok-9f@a.test/", "tok-9f", "ftp://***@files.test/x"},
    {"scheme glued to a word: x1http://u:l3ak-9@h.test/", "l3ak-9", "http://***@h.test/"},
    {"> Authorization: Basic YWxpY2U6czNjcjN0", "YWxpY2U6czNjcjN0", "Authorization: ***"},
    {"> proxy-authorization: Digest nonce=\"n0nce-1\"", "n0nce-1", "proxy-authorization: ***"},
    {"> Cookie: session=c00kie-value; theme=dark", "c00kie-value", "Cookie: ***"},
    {"< set-cookie: sid=server-c00kie; Path=/; HttpOnly", "server-c00kie", "set-cookie: ***"},
    {"headers {\"Cookie\": \"k=v4lue\"}", "v4lue", "\"Cookie\": ***"},
    {"[AppSettingsManager]: Http_ProxyPwd=prxy-pass, Http_ProxyUser=joe", "prxy-pass", "Http_ProxyUser=joe"},
    {"set remoteControlPassword: \"rc pass 1\"", "rc pass 1", "remoteControlPassword: ***"},
    {"networkPasswordsCipherKey = 4f1c9e2ab7d3460e", "4f1c9e2ab7d3460e", "networkPasswordsCipherKey = ***"},
    {"form user=joe&password=hunter2&x=1", "hunter2", "&x=1"},
};

} // namespace

void TstLogger::redactsSecrets_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
    for (const LoggedSecret& s : kLoggedSecrets)
        QTest::newRow(s.secret) << QString::fromUtf8(s.line) << QString::fromUtf8(s.secret) << QString::fromUtf8(s.kept);
    // Lines like these lose nothing.
    QTest::newRow("mail-like path") << QStringLiteral("GET http://host.test/a@b/c") << QString()
                                    << QStringLiteral("http://host.test/a@b/c");
    QTest::newRow("words") << QStringLiteral("[CookieJar]: 3 cookies, auth required for host") << QString()
                           << QStringLiteral("[CookieJar]: 3 cookies, auth required for host");
}

void TstLogger::redactsSecrets()
{
    QFETCH(QString, line);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    const QString out = QtAppLogRedactor::redacted(line);
    if (!secret.isEmpty())
        QVERIFY2(!out.contains(secret), qPrintable(out));
    else
        QCOMPARE(out, line);
    QVERIFY2(out.contains(kept), qPrintable(out));
}

void TstLogger::noSecretReachesAnyLogFile()
{
    QTemporaryDir dir;
    // The process logger, from the main thread, from a worker and by assertion text.
    QtAppLoggerLifetime lifetime;
    QtAppLoggerLifetime::Options options;
    options.logsDir = dir.filePath(QStringLiteral("shared"));
    options.baseName = QStringLiteral("VLT");
    lifetime.start(options);
    std::unique_ptr<QThread> worker(QThread::create([] {
        for (const LoggedSecret& s : kLoggedSecrets)
            OMX_LOG_DEFAULT << "[Worker]: " << s.line;
    }));
    worker->start();
    for (const LoggedSecret& s : kLoggedSecrets) {
        OMX_LOG_DEFAULT << s.line;
        OMX_LOG(1, 0x1) << QString::fromUtf8(s.line);
    }
    QVERIFY(worker->wait(5000));
    lifetime.stop();
    // A logger of its own with a file per thread, called directly.
    QThread loggerThread;
    loggerThread.start();
    auto perThread = std::make_unique<QtAppLogger>();
    perThread->moveToThread(&loggerThread);
    perThread->initialize(dir.filePath(QStringLiteral("perthread")), QStringLiteral("VLT"), true, true, true, 1);
    for (const LoggedSecret& s : kLoggedSecrets)
        perThread->log(1, 1, QString::fromUtf8(s.line));
    drain(perThread.get());

    const QStringList files = filesBelow(dir.path());
    QVERIFY2(files.size() >= 2, qPrintable(files.join(QLatin1Char(' '))));
    for (const QString& name : files) {
        const QString text = readAll(dir.filePath(name));
        for (const LoggedSecret& s : kLoggedSecrets) {
            QVERIFY2(!text.contains(QString::fromUtf8(s.secret)), qPrintable(name + QLatin1String(": ") + s.secret));
            QVERIFY2(text.contains(QString::fromUtf8(s.kept)), qPrintable(name + QLatin1String(": ") + s.kept));
        }
    }
    perThread.release()->deleteLater();
    loggerThread.quit();
    QVERIFY(loggerThread.wait(5000));
}

QTEST_GUILESS_MAIN(TstLogger)
#include "tst_logger.moc"
