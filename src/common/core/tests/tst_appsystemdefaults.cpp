/*
 * Tests which user agent and which browser number are in effect: a recent report stored in the
 * misc-data table wins, otherwise a template or the detected system browser is used. Detection
 * goes from a desktop file name, given by xdg-settings or mimeapps.list, to that file's Exec line
 * and on to a number for the program, with -1 for none. init() builds a new home, environment and
 * database for each run. The detector, its clock and its cache belong to the whole process, so
 * cleanup() has to put them back.
 */
#include <QtTest>
#include "coretesthome.h"

#include "appmiscdata.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowserdetector.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"

// The default user agent and web browser with injected clocks on a real
// misc-data table, and the detection of the desktop's default browser from
// temporary XDG folders and a fake xdg-settings.
class TstAppSystemDefaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void userAgentAge_data();
    void userAgentAge();
    void setUserAgentEmitsOnChangeOnly();
    void browserAge_data();
    void browserAge();
    void detectionCachedFor31Seconds();
    void setBrowserFromAnotherThread();
    void classifyProgramName_data();
    void classifyProgramName();
    void splitExec();
    void detectFromXdgSettings();
    void detectFromMimeappsWhenXdgSettingsFails();
    void malformedFilesGiveNone();

private:
    void writeFile(const QString& path, const QByteArray& content);
    void writeFakeXdgSettings(const QByteArray& body);

    // Held by pointer because each run gets its own folder. The XDG files written by one test
    // would otherwise steer detection in the next.
    std::unique_ptr<QTemporaryDir> m_home;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_db;
    QSharedPointer<AppMiscData> m_miscData;
    QByteArray m_path;
    // The time the managers see through setClock(). A test moves it forward instead of waiting.
    QDateTime m_now;
};

// Creates the parent folders as well, since the XDG folders don't exist in a new home. The content
// is flushed when file is closed on return.
void TstAppSystemDefaults::writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TstAppSystemDefaults::writeFakeXdgSettings(const QByteArray& body)
{
    const QString path = m_home->filePath("bin/xdg-settings");
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the script couldn't be started, and detection would take the
    // path meant for a failing xdg-settings.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstAppSystemDefaults::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    coreTestUseHome(m_home->path());
    qputenv("XDG_DATA_DIRS", m_home->filePath("sysdata").toUtf8());
    qputenv("XDG_CONFIG_DIRS", m_home->filePath("sysconfig").toUtf8());
    // Kept for cleanup(), because a changed environment lasts for the whole process.
    m_path = qgetenv("PATH");
    // Only the test's own programs: no xdg-settings of the machine.
    qputenv("PATH", m_home->filePath("bin").toUtf8() + ":/usr/bin:/bin");
    QDir().mkpath(m_home->filePath("bin"));
    m_db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_home->filePath("db.sqlite"), QString());
    QVERIFY(m_db->openDatabase());
    m_miscData = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db));
    // A fixed moment in UTC makes the ages exact to the second, with no clock change to shift
    // them.
    m_now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    // The cache is shared by the whole process, so a browser found by an earlier test could still
    // be returned here.
    AppSystemDefaultWebBrowserManager::resetDetectionCache();
}

void TstAppSystemDefaults::cleanup()
{
    // Removes the injected functions. Some capture local variables of a finished test by
    // reference, and calling them later would read dead memory.
    AppSystemDefaultWebBrowserManager::setDetector({});
    AppSystemDefaultWebBrowserManager::setDetectionClock({});
    AppSystemDefaultWebBrowserManager::resetDetectionCache();
    qputenv("PATH", m_path);
    // The misc data works on the database, and the database file lies in the folder, so they are
    // released in that order.
    m_miscData.reset();
    m_db.reset();
    m_home.reset();
}

void TstAppSystemDefaults::userAgentAge_data()
{
    // A report counts when its age is above zero and below 90 days, which is 7776000 seconds:
    // 7775999 is used, 7776000 is not. An age of exactly zero and a time in the future are both
    // refused.
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("reportedUsed");
    QTest::newRow("just now") << qint64(60) << true;
    QTest::newRow("89 days") << qint64(89) * 86400 << true;
    QTest::newRow("almost 90 days") << qint64(90) * 86400 - 1 << true;
    QTest::newRow("90 days") << qint64(90) * 86400 << false;
    QTest::newRow("future") << qint64(-3600) << false;
    QTest::newRow("same moment") << qint64(0) << false;
}

void TstAppSystemDefaults::userAgentAge()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, reportedUsed);
    AppSystemDefaultUserAgentManager manager(m_miscData);
    manager.setClock([this] { return m_now; });
    // A negative age puts the report ahead of the clock: -3600 stores a time one hour after m_now.
    m_miscData->setLastWebBrowserUserAgent("Reported/1.0", m_now.addSecs(-ageSeconds));
    QCOMPARE(manager.userAgent(), reportedUsed ? QStringLiteral("Reported/1.0")
                                               : AppSystemDefaultUserAgentManager::templateUserAgent());
    // Spells the template out in full, since the comparison above would accept any text the
    // function returns.
    QCOMPARE(AppSystemDefaultUserAgentManager::templateUserAgent(),
             QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/114.0.0.0 Safari/537.36"));
}

void TstAppSystemDefaults::setUserAgentEmitsOnChangeOnly()
{
    AppSystemDefaultUserAgentManager manager(m_miscData);
    manager.setClock([this] { return m_now; });
    QSignalSpy changed(&manager, &QtAppSystemDefaultUserAgentManager::userAgentChanged);
    manager.setUserAgent("Reported/2.0");
    QCOMPARE(changed.size(), 1);
    // The clock lambda captures this, so the manager sees the new time at its next call.
    m_now = m_now.addDays(10);
    manager.setUserAgent("Reported/2.0");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_miscData->lastWebBrowserUserAgent().second, m_now); // the new time is stored all the same
    // The template itself, reported with nothing stored, changes nothing either.
    m_miscData->setLastWebBrowserUserAgent(QString(), QDateTime());
    // userAgent() already gives the template when no report is stored, so the value in effect
    // stays the same and no signal is due.
    manager.setUserAgent(AppSystemDefaultUserAgentManager::templateUserAgent());
    QCOMPARE(changed.size(), 1);
}

void TstAppSystemDefaults::browserAge_data()
{
    // The limit for a browser is 7 days, 604800 seconds, and that age itself is already too old. A
    // stored -1 means that no browser is known, while 0 is a valid number and must not be taken
    // for unset.
    QTest::addColumn<int>("stored");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<int>("expected");
    // The system's browser is 7 (the injected detector) unless the report wins.
    QTest::newRow("6 days") << 8 << qint64(6) * 86400 << 8;
    QTest::newRow("7 days") << 8 << qint64(7) * 86400 << 7;
    QTest::newRow("future") << 8 << qint64(-60) << 7;
    QTest::newRow("-1 never used") << -1 << qint64(60) << 7;
    QTest::newRow("0 is a browser") << 0 << qint64(60) << 0;
}

void TstAppSystemDefaults::browserAge()
{
    QFETCH(int, stored);
    QFETCH(qint64, ageSeconds);
    QFETCH(int, expected);
    // None of the rows stores 7, so this result can only come from the detector.
    AppSystemDefaultWebBrowserManager::setDetector([] { return 7; });
    AppSystemDefaultWebBrowserManager manager(m_miscData);
    manager.setClock([this] { return m_now; });
    m_miscData->setLastWebBrowser(stored, m_now.addSecs(-ageSeconds));
    QCOMPARE(manager.browser(), expected);
}

// The detector returns how often it has run, so the browser number tells which detection the
// answer came from.
void TstAppSystemDefaults::detectionCachedFor31Seconds()
{
    int detections = 0;
    qint64 steadyMs = 1000000;
    AppSystemDefaultWebBrowserManager::setDetector([&detections] { return ++detections; });
    AppSystemDefaultWebBrowserManager::setDetectionClock([&steadyMs] { return steadyMs; });
    AppSystemDefaultWebBrowserManager manager(m_miscData);
    AppSystemDefaultWebBrowserManager other(m_miscData);
    QCOMPARE(manager.browser(), 1);
    // 30999 ms after the first detection the cached answer still holds. One more millisecond makes
    // 31000 and brings a new detection.
    steadyMs += 30999;
    QCOMPARE(manager.browser(), 1);
    QCOMPARE(other.browser(), 1); // one cache for the process
    steadyMs += 1;
    // The other manager triggers the second detection, which again shows that the cache isn't kept
    // per object.
    QCOMPARE(other.browser(), 2);
    QCOMPARE(detections, 2);
}

// setBrowser() may be called on a worker thread, but the signal has to be emitted on the thread
// where the manager lives.
void TstAppSystemDefaults::setBrowserFromAnotherThread()
{
    AppSystemDefaultWebBrowserManager::setDetector([] { return -1; });
    AppSystemDefaultWebBrowserManager manager(m_miscData);
    QSignalSpy changed(&manager, &QtAppSystemDefaultWebBrowserManager::browserChanged);
    QThread* emitter = nullptr;
    // With a direct connection the lambda runs on the thread that emits, which is what is being
    // recorded. An automatic connection would run it on the receiver's thread and hide a wrong
    // emitter.
    connect(&manager, &QtAppSystemDefaultWebBrowserManager::browserChanged, this,
            [&emitter] { emitter = QThread::currentThread(); }, Qt::DirectConnection);
    std::unique_ptr<QThread> worker(QThread::create([&manager] { manager.setBrowser(2); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    // The worker has already finished, and wait() succeeds only for a signal that arrives while it
    // runs the event loop. Without that loop a call queued to this thread wouldn't be delivered.
    QVERIFY(changed.wait(5000));
    QCOMPARE(emitter, QThread::currentThread());
    QCOMPARE(manager.browser(), 2);
    // Repeating the same browser must not add a second signal.
    manager.setBrowser(2);
    QCOMPARE(changed.size(), 1);
}

void TstAppSystemDefaults::classifyProgramName_data()
{
    // Several program names share one number, and the comparison is case-sensitive: "FIREFOX"
    // gives -1 like an unknown program.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("browser");
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("firefox") << "firefox" << 1;
    QTest::newRow("firefox-esr") << "firefox-esr" << 1;
    QTest::newRow("google-chrome-stable") << "google-chrome-stable" << 2;
    QTest::newRow("chromium") << "chromium" << 2;
    QTest::newRow("chromium-browser") << "chromium-browser" << 2;
    QTest::newRow("opera") << "opera" << 4;
    QTest::newRow("microsoft-edge") << "microsoft-edge" << 6;
    QTest::newRow("msedge") << "msedge" << 6;
    QTest::newRow("vivaldi-stable") << "vivaldi-stable" << 7;
    QTest::newRow("brave-browser") << "brave-browser" << 8;
    QTest::newRow("capitals") << "FIREFOX" << -1;
    QTest::newRow("Chromium") << "Chromium" << -1;
    QTest::newRow("epiphany") << "epiphany" << -1;
}

void TstAppSystemDefaults::classifyProgramName()
{
    QFETCH(QString, name);
    QFETCH(int, browser);
    QCOMPARE(AppSystemDefaultWebBrowserDetector::classifyProgramName(name), browser);
}

// Double quotes join words that contain spaces, a backslash keeps a quote inside them, and a run
// of spaces separates only once. Field codes such as %u remain as arguments.
void TstAppSystemDefaults::splitExec()
{
    using D = AppSystemDefaultWebBrowserDetector;
    QCOMPARE(D::splitExec("/usr/bin/firefox-esr %u"), (QStringList{"/usr/bin/firefox-esr", "%u"}));
    QCOMPARE(D::splitExec("\"/opt/My Browser/brave\" --incognito  %U"),
             (QStringList{"/opt/My Browser/brave", "--incognito", "%U"}));
    QCOMPARE(D::splitExec("\"/opt/a \\\"quoted\\\" name\""), QStringList{"/opt/a \"quoted\" name"});
    // A missing closing quote voids the whole line; returning the part read so far could name a
    // wrong program.
    QCOMPARE(D::splitExec("\"/opt/unterminated"), QStringList());
    QCOMPARE(D::splitExec(""), QStringList());
}

void TstAppSystemDefaults::detectFromXdgSettings()
{
    // The script prints the name only for exactly these two arguments. Any other call makes the
    // test in brackets fail, so the script prints nothing and exits with an error.
    writeFakeXdgSettings("[ \"$1 $2\" = \"get default-web-browser\" ] && echo firefox-esr.desktop");
    writeFile(m_home->filePath("sysdata/applications/firefox-esr.desktop"),
              "[Desktop Entry]\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
    // mimeapps.list would name another browser: xdg-settings wins.
    writeFile(m_home->filePath("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=chromium.desktop\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::defaultBrowserDesktopId(), QStringLiteral("firefox-esr.desktop"));
    // The path from Exec is reduced to its program name: /usr/lib/firefox-esr/firefox-esr becomes
    // firefox-esr, which is number 1.
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), 1);

    // The user's own desktop file comes before the system's, and the
    // manager reads through to the detector.
    writeFile(m_home->filePath("data/applications/firefox-esr.desktop"),
              "[Desktop Entry]\nExec=\"/home/user/My\\sApps/brave\" %u\n");
    // No report is stored and no detector is injected, so browser() runs the real detection. In a
    // desktop file \s stands for a space, so Exec names the program brave in "My Apps", which
    // gives 8.
    AppSystemDefaultWebBrowserManager manager(m_miscData);
    QCOMPARE(manager.browser(), 8);
}

// When xdg-settings fails, the browser comes from mimeapps.list, where the user's file takes
// precedence over the system's.
void TstAppSystemDefaults::detectFromMimeappsWhenXdgSettingsFails()
{
    writeFakeXdgSettings("exit 1");
    writeFile(m_home->filePath("sysdata/applications/chromium.desktop"),
              "[Desktop Entry]\nExec=/usr/bin/chromium %U\n");
    writeFile(m_home->filePath("sysconfig/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=missing.desktop;chromium.desktop;\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::defaultBrowserDesktopId(), QStringLiteral("missing.desktop"));
    // Only the first name in the list is used. Its desktop file doesn't exist, and detection ends
    // there without trying chromium.desktop.
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), -1);

    writeFile(m_home->filePath("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=chromium.desktop\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), 2);
}

void TstAppSystemDefaults::malformedFilesGiveNone()
{
    // Nothing at all: no xdg-settings, no mimeapps.list.
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), -1);

    // The script succeeds, but a name that contains path separators isn't accepted as a desktop
    // file name. The unreadable mimeapps.list then offers nothing to fall back on.
    writeFakeXdgSettings("echo '../../etc/passwd'");
    writeFile(m_home->filePath("config/mimeapps.list"), "garbage without groups\n\x01\x02\xff\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::defaultBrowserDesktopId(), QString());
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), -1);

    writeFakeXdgSettings("echo broken.desktop");
    // Here the name is accepted and the file is found, but its Exec has no closing quote.
    // splitExec() gives an empty list for that, so there is no program to classify.
    writeFile(m_home->filePath("data/applications/broken.desktop"), "[Desktop Entry]\nExec=\"/usr/bin/firefox\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), -1);
    writeFile(m_home->filePath("data/applications/broken.desktop"), "[Desktop Entry]\nName=No Exec\n");
    QCOMPARE(AppSystemDefaultWebBrowserDetector::detect(), -1);
}

// Unlike the guiless form, this macro chooses the application class by the Qt modules that the
// test is built with.
QTEST_MAIN(TstAppSystemDefaults)
#include "tst_appsystemdefaults.moc"
