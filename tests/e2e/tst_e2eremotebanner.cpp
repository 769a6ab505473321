/*
 * Starts the real vlt three times over one home to follow an installed banner from its first
 * showing to its absence. The first start only creates the database, and layBanner then writes the
 * banner's QML file and its id while no vlt runs. During the second start the test waits for log
 * lines, finds the banner by its colour in a screenshot, and lets the banner's own timer finish
 * it. The id must then stand in settings.ini, and the third start must not create the banner
 * again. Desktop, user and process live in members, so cleanupTestCase can end vlt even when a
 * check fails halfway.
 */
#include <QtTest>

#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "qt/misc/portablepathsmapper.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "testrequiredtools.h"

#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <memory>

namespace {

constexpr int BannerStartMs = 120000;
constexpr char BannerId[] = "e2e-spring";

// The installed banner as a finished installation leaves it in the data
// folder; it says it is finished a few seconds after it shows.
const QByteArray BannerMainQml = "import QtQuick\n"
                                 "Rectangle {\n"
                                 "    id: banner\n"
                                 "    signal finished()\n"
                                 "    property bool opened: true\n"
                                 "    width: 360; height: 180; color: \"#c0307a\"\n"
                                 "    Text { anchors.centerIn: parent; color: \"white\"; font.pixelSize: 24; text: \"Spring offer\" }\n"
                                 "    Timer { interval: 4000; running: true; onTriggered: banner.finished() }\n"
                                 "}\n";

// Counts the log lines that contain the text. The log is read over all starts of this home, so a
// count of 1 after the third start still refers to the second.
int bannerLines(const E2eUser& user, const QString& line)
{
    return int(user.logLines().filter(line).size());
}

} // namespace

// A remote banner laid in a user's data folder, as the installer leaves it,
// through the real vlt under Xvfb: it shows centred over the main window
// once, and neither after its finished nor after vlt starts again.
class TestE2eRemoteBanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void installedBannerShowsOnce();

private:
    bool layBanner() const;
    QString windowId() const;
    QRect windowGeometry() const;
    // The user clicks into the window: without a window manager nothing else gives it the focus.
    bool focusWindow() const;

    // Members are destroyed in reverse order: the process first, then the user, and last the
    // desktop the user was built on. Keep this order when adding one.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    QString m_artifacts;
};

void TestE2eRemoteBanner::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    QVERIFY(m_user->storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
}

void TestE2eRemoteBanner::cleanupTestCase()
{
    // Qt Test calls this even after initTestCase has failed, so either pointer may still be null.
    if (m_vlt)
        e2eTerminate(*m_vlt);
    if (m_user)
        m_user->terminateVlts();
}

// "banner/main.qml" and the id in the misc data, with no vlt running.
bool TestE2eRemoteBanner::layBanner() const
{
    const QString folder = m_user->dataDir() + QStringLiteral("/banner");
    QDir().mkpath(folder);
    QFile main(folder + QStringLiteral("/main.qml"));
    // A short write counts as a failure, since half a QML file would not load.
    if (!main.open(QIODevice::WriteOnly) || main.write(BannerMainQml) != BannerMainQml.size())
        return false;
    // write() may only have filled QFile's buffer; closing puts the bytes on disk before vlt looks
    // for them.
    main.close();
    AppDataAccessHelper data(QDir(m_user->dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
    const auto db = data.databaseManager();
    if (!db)
        return false;
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    misc.setRemoteBannerId(QLatin1String(BannerId));
    // Reading the id back turns a value that didn't stick into a failure here, not into a banner
    // that never appears.
    return misc.remoteBannerId() == QLatin1String(BannerId);
}

namespace {

// Returns the trimmed output, or an empty string when xdotool doesn't start, takes longer than 10
// seconds or exits with an error. A command that succeeds without printing looks the same, so
// focusWindow runs its own process and checks the exit code.
QString bannerXdotool(const QProcessEnvironment& env, const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

} // namespace

// The search prints one id per line, and the first is taken: "101\n102" gives "101". Needs m_vlt
// to be set, and is empty while no window is visible.
QString TestE2eRemoteBanner::windowId() const
{
    return bannerXdotool(m_user->environment(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(m_vlt->processId())})
        .section(QLatin1Char('\n'), 0, 0);
}

QRect TestE2eRemoteBanner::windowGeometry() const
{
    const QString id = windowId();
    if (id.isEmpty())
        return {};
    // "Position: X,Y (screen: 0)" and "Geometry: WxH".
    const QString out = bannerXdotool(m_user->environment(), {QStringLiteral("getwindowgeometry"), id});
    // Only digits are matched, so a window partly off the left or top edge, with a negative
    // position, counts as not found. "Position: 40,30" with "Geometry: 1000x700" gives QRect(40,
    // 30, 1000, 700); any failure gives an invalid QRect, which callers can poll for.
    const QRegularExpressionMatch position = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(out);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
    if (!position.hasMatch() || !size.hasMatch())
        return {};
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

bool TestE2eRemoteBanner::focusWindow() const
{
    const QString id = windowId();
    if (id.isEmpty())
        return false;
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_user->environment());
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), id});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

void TestE2eRemoteBanner::installedBannerShowsOnce()
{
    // A first start makes the database the banner's id goes into.
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, BannerStartMs), qPrintable(m_user->logTail()));
    QVERIFY(e2eTerminate(*m_vlt));
    // layBanner opens the user's database itself, so no vlt may be left running on it.
    QVERIFY(m_user->terminateVlts());
    QVERIFY(layBanner());

    m_vlt = m_user->start({});
    // The number counts starts over the same home: 1 was the start that made the database, and the
    // last one below waits for 3.
    QVERIFY2(m_user->waitUntilReady(2, BannerStartMs), qPrintable(m_user->logTail()));
    QVERIFY(QTest::qWaitFor([&] { return windowGeometry().isValid(); }, 20000));
    QVERIFY(focusWindow());
    const QString created = QStringLiteral("[RemoteBanner]: creating banner");
    QVERIFY2(QTest::qWaitFor([&] { return bannerLines(*m_user, created) == 1; }, 30000), qPrintable(m_user->logTail()));
    // Leaves time for the banner to be painted after its log line. The wait has to stay well under
    // the 4000 ms after which the banner's timer finishes it, or the screenshot would miss it.
    QTest::qWait(700);
    const QString shot = m_artifacts + QStringLiteral("/e2e-remote-banner.png");
    QVERIFY(m_desktop->screenshot(shot));

    // Centred over the window: the banner's colour, a box around the middle.
    const QRect window = windowGeometry();
    QVERIFY2(window.isValid(), "xdotool finds the main window");
    const QImage image(shot);
    QVERIFY(!image.isNull());
    QRect box;
    // Window coordinates serve directly as pixel positions because the screenshot shows the whole
    // screen. The image limits keep pixelColor in range if the window reaches beyond the screen.
    for (int y = window.top(); y <= window.bottom() && y < image.height(); ++y)
        for (int x = window.left(); x <= window.right() && x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(QStringLiteral("#c0307a")))
                box = box.united(QRect(x, y, 1, 1));
    // The banner is 360 by 180. The white text leaves holes in the colour but doesn't shrink the
    // box, which spans the outermost matching pixels.
    QVERIFY2(box.width() > 300 && box.height() > 150, qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
    // QRect::center() rounds to whole pixels, so a few pixels of difference are allowed. A window
    // 1000 wide at x 0 has its centre at 499, and a banner covering 320 to 679 has it there too.
    QVERIFY2(qAbs(box.center().x() - window.center().x()) <= 3 && qAbs(box.center().y() - window.center().y()) <= 3,
             qPrintable(QStringLiteral("banner at %1,%2, window centre %3,%4")
                            .arg(box.center().x()).arg(box.center().y()).arg(window.center().x()).arg(window.center().y())));

    // Its finished: the id is remembered and the banner goes.
    QVERIFY2(QTest::qWaitFor([&] { return bannerLines(*m_user, QStringLiteral("[RemoteBanner]: finished")) == 1; }, 20000),
             qPrintable(m_user->logTail()));
    QTest::qWait(500);
    QVERIFY(m_desktop->screenshot(m_artifacts + QStringLiteral("/e2e-remote-banner-finished.png")));
    QVERIFY(e2eTerminate(*m_vlt));
    QVERIFY(m_user->terminateVlts());
    // Read only after vlt has ended, so this is what the next start will find on disk.
    QCOMPARE(QSettings(m_user->dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat)
                 .value(QStringLiteral("lastRemoteBannerId")).toString(),
             QLatin1String(BannerId));

    // Started again over the same home: the banner is still installed, and not shown.
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(3, BannerStartMs), qPrintable(m_user->logTail()));
    QVERIFY(QTest::qWaitFor([&] { return windowGeometry().isValid(); }, 20000));
    QVERIFY(focusWindow());
    // That nothing appears can't be waited for as an event, so the test gives an unwanted banner
    // four seconds to turn up.
    QTest::qWait(4000);
    // The single line is from the second start; showing the banner again would make it 2.
    QCOMPARE(bannerLines(*m_user, QStringLiteral("[RemoteBanner]: creating component")), 1);
    // The QML file is still in place, so the banner stayed away for another reason than having
    // been removed.
    QVERIFY(QFileInfo(m_user->dataDir() + QStringLiteral("/banner/main.qml")).isFile());
}

QTEST_MAIN(TestE2eRemoteBanner)
#include "tst_e2eremotebanner.moc"
