/*
 * Starts the desktop shell in a real window, drives its banners through properties, signals and
 * mouse clicks, and checks what shows, what the answers write back and which QML warnings name the
 * banner files. The tests share one session, which session() starts on first need, so settings
 * carry over from test to test and a test that switches the interface version ends on version 1.
 * State is read in two places: from the program's objects through the facade, and from the page by
 * evaluating QML expressions. Three tests of the remote and add-on banners build the QML component
 * by hand around a fake object instead. The last test takes the whole path, from a signed archive
 * on a test server to the item on screen and the id kept in the settings.
 */
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "appsettings.h"
#include "banners/cppqmlremotebanner.h"
#include "banners/remotebannersmanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "testpluginsigning.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <QBuffer>
#include <QDesktopServices>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

// Stands in for the program's remote banner object: the installed banner's id
// and the URL of its main file.
class BannersFakeRemoteBanner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
public:
    QString id() const { return m_id; }
    QUrl url() const { return m_url; }
    void install(const QString& id, const QUrl& url)
    {
        // Both fields are set before either signal goes out, so a handler of idChanged that reads
        // url gets the new file, not the one of the banner before.
        m_id = id;
        m_url = url;
        emit idChanged();
        emit urlChanged();
    }

signals:
    void idChanged();
    void urlChanged();

private:
    QString m_id;
    QUrl m_url;
};

// Stands in for the add-ons' banners manager, which asks for an add-on's
// banner and hears the answer.
class BannersFakePluginsBanners : public QObject
{
    Q_OBJECT
public:
    // The uuid and the "never show again" flag of each answer, in order of arrival. It is compared
    // as a whole list, so an answer sent twice fails the test just as a missing one does.
    QList<std::pair<QString, bool>> answers;
signals:
    void needToShowBanner(const QString& pluginUuid);
public slots:
    // A public slot, so that QML can call it by name on the object it was given as its manager.
    void bannerIsClosed(const QString& pluginUuid, bool neverShowAgain) { answers.append({pluginUuid, neverShowAgain}); }
};

// The add-ons' names and icons as the dialog asks for them.
class BannersFakePluginNames : public QObject
{
    Q_OBJECT
public:
    // A plain member without a change signal: a binding that has already read the name does not
    // notice a new value, so the test has to hand the object over again after changing it.
    QString name;
    // Only "u-1" has a name and other ids get an empty string, so a dialog that shows the name
    // must have passed on the id it was opened for.
    Q_INVOKABLE QString pluginName(const QString& uuid) const { return uuid == QLatin1String("u-1") ? name : QString(); }
    // An empty URL for whichever add-on is asked about, which makes the dialog fall back on its
    // generic picture.
    Q_INVOKABLE QUrl pluginIcon(const QString&) const { return {}; }
};

// Catches what would open in the user's browser.
class BannersUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name and calls it with a QUrl, so both the name and
    // the parameter type must stay as they are.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// The warnings that name the banners, the page's background or the page that places them.
QStringList bannersWarnings()
{
    // Tests that end with this check ignore warnings from unrelated parts of the shell. What it
    // returns is also joined into the failure message.
    return ShellSession::qmlWarningsNaming({QStringLiteral("/Banners/"), QStringLiteral("/DownloadPageBackground.qml"),
                                            QStringLiteral("/DownloadSpeed.qml"),
                                            QStringLiteral("/Pages/DownloadsPage.qml")});
}

// Evaluates `expression` in the main window's context, where the shell's ids live.
QVariant bannersEval(ShellSession& session, const QString& expression)
{
    return session.eval(expression);
}

bool bannersPageFlag(ShellSession& session, const char* name)
{
    // The name is pasted into the expression, so "bannerShown" evaluates
    // stackView.currentItem.bannerShown, a property of the page on top of the stack. An invalid
    // result converts to false.
    return bannersEval(session, QStringLiteral("stackView.currentItem.%1").arg(QLatin1String(name))).toBool();
}

QObject* bannersPower(ShellSession& session)
{
    // The power object is handled as a bare QObject through its properties. The result is null if
    // the facade has no such property or it holds no object.
    return session.appFacade()->property("powerManagement").value<QObject*>();
}

// A shown item of the page by its object name, clicked where a user would,
// once the layout has put it in its place (a banner moves the rows below it).
bool bannersClick(const char* objectName)
{
    auto* item = qobject_cast<QQuickItem*>(ShellSession::findObject(QLatin1String(objectName)));
    // A missing item gives false rather than a crash, and the caller's QVERIFY then fails at its
    // own line.
    if (!item)
        return false;
    // Starts out empty, and empty rectangles are refused below, so at least two readings 50 ms
    // apart are needed before the place counts as settled.
    QRectF last;
    // Polls for at most 40 rounds of 50 ms, about 2 seconds, then clicks wherever the item is.
    // With readings at y = 100, 130 and 130 the loop ends on the third pass, after two waits.
    for (int i = 0; i < 40; ++i) {
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (now == last && !now.isEmpty())
            break;
        last = now;
        QTest::qWait(50);
    }
    return ShellSession::click(item);
}

} // namespace

// The banners over the list, the support strip and the classic page's
// background, on vlt's main window under xvfb-run over the real facade.
class TestQmlShellBanners : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs these slots in the order of their declaration, and the shared session carries
    // settings from one to the next, so moving a slot changes the state that later ones start
    // from.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void filesLoad_data();
    void filesLoad();
    void shutdownBannerFollowsThePlan_data();
    void shutdownBannerFollowsThePlan();
    void uiUpdatedBannerSwitchesVersion();
    void backgroundShowsTrafficMode_data();
    void backgroundShowsTrafficMode();
    // Before the decline, which moves the support strip a month on.
    void looks();
    void donateStripGoesWhenDeclined();
    void remoteBannerIsShownOnce();
    void pluginBannerWaitsForTheAddDialog();
    void pluginBannerDialogAnswers();
    void installedRemoteBannerShowsCentred();

private:
    ShellSession& session();
    // Empty until the first test calls session(), and kept until cleanupTestCase().
    std::unique_ptr<ShellSession> m_session;
    // Holds both halves of the signing key for the whole run. The directory goes when the test
    // object is destroyed, which is after cleanupTestCase() has ended the session that was given a
    // path into it.
    QTemporaryDir m_keys;
    // The private half, with which the last test signs its archive. The session is told only of
    // the public half.
    QString m_keyPath;
};

void TestQmlShellBanners::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // The session trusts banners signed with this key instead of the maker's.
    QVERIFY(m_keys.isValid());
    m_keyPath = m_keys.filePath(QStringLiteral("banner-key.pem"));
    QVERIFY(TestPluginSigning::makeRsaKey(m_keyPath, 2048));
    // The settings take a path, so the public key needs a file of its own. The file is flushed and
    // closed when this object leaves the function, before the first test starts a session.
    QFile publicKey(m_keys.filePath(QStringLiteral("banner-key.pub.pem")));
    QVERIFY(publicKey.open(QIODevice::WriteOnly));
    publicKey.write(TestPluginSigning::publicKeyOf(m_keyPath));
}

void TestQmlShellBanners::cleanupTestCase()
{
    // The session is destroyed before the process-wide end, and while the key directory still
    // exists.
    m_session.reset();
    ShellSession::endProcess();
}

void TestQmlShellBanners::init()
{
    // Runs before each data row too, so the warnings checked at the end of a test belong to that
    // row. The row that starts the session also collects the warnings of the start-up.
    ShellSession::clearQmlWarnings();
}

ShellSession& TestQmlShellBanners::session()
{
    // The object is made once, while the start below depends on isRunning(), so a session that has
    // stopped is started again with freshly written settings. A failure here gives just a warning
    // and the session is returned anyway, which is why the tests begin by checking isUiReady() and
    // print errorText().
    if (!m_session)
        m_session = std::make_unique<ShellSession>();
    if (!m_session->isRunning()) {
        // The classic interface first, whatever this build's default is.
        ShellSession::writeIni(m_session->iniPath(),
                               {{QStringLiteral("uiVersion"), 1},
                                {QStringLiteral("pluginsSigningPublicKeyFile"), m_keys.filePath(QStringLiteral("banner-key.pub.pem"))}});
        if (!m_session->start())
            qWarning("the session did not start: %s", qPrintable(m_session->errorText()));
        // qWaitFor keeps the event loop turning, without which the interface could not finish
        // loading. It gives up after 20 seconds.
        if (!QTest::qWaitFor([this] { return m_session->isUiReady(); }, 20000))
            qWarning("the interface did not turn ready");
        // A known size makes layouts, clicks and screenshots comparable between runs. It is set at
        // the start of a session, not on each call.
        m_session->window()->resize(1000, 700);
    }
    return *m_session;
}

void TestQmlShellBanners::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    // The rows come from listing the resource directory, so a new banner file is tested without an
    // edit here. The two files that lie outside it are added by hand. The listing is a static call
    // because this function runs before the first session exists.
    QStringList files = ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/desktop/Banners")});
    files << QStringLiteral("DownloadPageBackground.qml") << QStringLiteral("DownloadSpeed.qml");
    for (const QString& file : std::as_const(files))
        QTest::newRow(qPrintable(file)) << file;
}

void TestQmlShellBanners::filesLoad()
{
    QFETCH(QString, file);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    // Yields the error text of creating the file on its own, and an empty string when that worked.
    const QString error = s.instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Stricter than the other tests: a warning from whatever QML file fails the row, not just one
    // that names a banner.
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellBanners::shutdownBannerFollowsThePlan_data()
{
    QTest::addColumn<int>("version");
    // The number written to shutdownType: the rows pair 0 with shutdown, 1 with sleep and 2 with
    // hibernate. Only shutdown runs in both interface versions; the other two take one version
    // each.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("shutdown v1") << 1 << 0 << "Computer will be shutdown after all downloads are completed.";
    QTest::newRow("shutdown v2") << 2 << 0 << "Computer will be shutdown after all downloads are completed.";
    QTest::newRow("sleep v1") << 1 << 1 << "Computer will be put to sleep after all downloads are completed.";
    QTest::newRow("hibernate v2") << 2 << 2 << "Computer will be hibernate after all downloads are completed.";
}

// A shutdown planned through the power object shows its banner on the page;
// the banner gives way while the confirmation is asked, and "Cancel" clears
// the plan in the power object.
void TestQmlShellBanners::shutdownBannerFollowsThePlan()
{
    QFETCH(int, version);
    QFETCH(int, type);
    QFETCH(QString, text);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QObject* power = bannersPower(s);
    QVERIFY(power);
    QVERIFY(s.setLook(version));
    QTest::qWait(300);
    // The starting state must be without a banner, or the checks below could pass on one left from
    // an earlier row.
    QVERIFY(!bannersPageFlag(s, "bannerShown"));

    // The type goes in before the plan is switched on, so the banner has its right text from the
    // moment it appears.
    power->setProperty("shutdownType", type);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QVERIFY2(ShellSession::waitForText(text, 3000, true), qPrintable(ShellSession::qmlWarningsText()));
    QVERIFY(bannersPageFlag(s, "bannerShown"));

    // The downloads are done and the dialog asks: no banner under it.
    QVERIFY(QMetaObject::invokeMethod(power, "shutdownConfirmationRequired"));
    // The plan is still set at this point, so the banner is gone because of the question and not
    // because the shutdown was called off.
    QTRY_VERIFY(!bannersPageFlag(s, "bannerShown"));
    // The window's confirmation dialog asks meanwhile, modal; refused here.
    QObject* confirmation = nullptr;
    // The assignment sits inside the condition, so each retry searches anew until the dialog has
    // been made.
    QTRY_VERIFY((confirmation = ShellSession::findObject(QStringLiteral("ShutdownDialog"))) != nullptr);
    // The dialog is modal and would keep the click on the banner's button from arriving, so it has
    // to be closed before the test goes on.
    QVERIFY(QMetaObject::invokeMethod(confirmation, "reject"));
    QTRY_VERIFY(!confirmation->property("opened").toBool());
    // Writing true over true may be no change at all. Going through false makes this a new plan,
    // for which the banner has to come back.
    power->setProperty("shutdownComputerWhenDownloadsFinished", false);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QTRY_VERIFY(bannersPageFlag(s, "bannerShown"));

    QVERIFY(bannersClick("shutdownBannerCancelButton"));
    // Read from the power object, not from the page, to show that the button reached the program
    // and did not merely hide the banner.
    QTRY_VERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QTRY_VERIFY(!bannersPageFlag(s, "bannerShown"));
    // The flag tells what the page believes; this tells that no item with the text is left on it.
    QVERIFY(ShellSession::itemsWithText(text).isEmpty());
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = 1"));
    // The setting reaches the window's uiver through QML, so the test waits for it. The next test
    // compares uiver with 1 without waiting.
    QTRY_COMPARE(s.engine()->rootObjects().value(0)->property("uiver").toInt(), 1);
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// The interface-updated banner wins over a planned shutdown; its switch flips
// the interface version both ways and stays, and "OK" puts it away, which lets
// the shutdown banner through.
void TestQmlShellBanners::uiUpdatedBannerSwitchesVersion()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QObject* root = s.engine()->rootObjects().value(0);
    QCOMPARE(root->property("uiver").toInt(), 1);
    QObject* power = bannersPower(s);
    // Both reasons for a banner are set together. The updated banner's text has to show and the
    // shutdown text has to be absent, which is what proves the order between them.
    power->setProperty("shutdownType", 0);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.showUiUpdatedBanner = true"));

    const QString shutdownText = QStringLiteral("Computer will be shutdown after all downloads are completed.");
    QVERIFY(ShellSession::waitForText(QStringLiteral("The classic interface is turned on."), 3000, true));
    QVERIFY(ShellSession::itemsWithText(shutdownText).isEmpty());

    // The first click takes uiver from 1 to 2 and the second back to 1. The banner stays through
    // both, and its text names the interface now in use.
    QVERIFY(bannersClick("uiUpdatedSwitchButton"));
    QTRY_COMPARE(root->property("uiver").toInt(), 2);
    QVERIFY(ShellSession::waitForText(QStringLiteral("The new interface is turned on."), 3000, true));
    QVERIFY(bannersPageFlag(s, "bannerShown"));
    QTest::qWait(300);
    ShellSession::screenshot(s.window(), QStringLiteral("banners-ui-updated-v2"));
    QVERIFY(bannersClick("uiUpdatedSwitchButton"));
    QTRY_COMPARE(root->property("uiver").toInt(), 1);
    QVERIFY(ShellSession::waitForText(QStringLiteral("The classic interface is turned on."), 3000, true));

    QVERIFY(bannersClick("uiUpdatedOkButton"));
    // "OK" is expected to clear the setting itself, so the banner's absence does not hang on the
    // state of one page.
    QTRY_VERIFY(!bannersEval(s, QStringLiteral("uiSettingsTools.settings.showUiUpdatedBanner")).toBool());
    // The plan was not touched since the start of the test, so the shutdown text appears now only
    // because the banner before it is gone.
    QVERIFY(ShellSession::waitForText(shutdownText, 3000, true));
    power->setProperty("shutdownComputerWhenDownloadsFinished", false);
    QTRY_VERIFY(!bannersPageFlag(s, "bannerShown"));
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// The support strip shows while the donate object asks for it; its close
// cross declines, which moves the schedule on and takes the strip away.
void TestQmlShellBanners::donateStripGoesWhenDeclined()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QObject* donate = s.appFacade()->property("donate").value<QObject*>();
    QVERIFY(donate);
    QVERIFY(QMetaObject::invokeMethod(s.appFacade(), "enableShowDonate", Q_ARG(bool, true)));
    // Checked in two stages, first the donate object and then the page's flag, so a failure tells
    // which side did not follow. The decline below is checked in the same order.
    QTRY_VERIFY(donate->property("showDonate").toBool());
    QTRY_VERIFY(bannersPageFlag(s, "donateShown"));
    QVERIFY(ShellSession::waitForText(QStringLiteral("You help us grow and progress"), 3000, true));

    QVERIFY(bannersClick("donateCloseButton"));
    QTRY_VERIFY(!donate->property("showDonate").toBool());
    QTRY_VERIFY(!bannersPageFlag(s, "donateShown"));
    QVERIFY(ShellSession::itemsWithText(QStringLiteral("You help us grow and progress")).isEmpty());
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

void TestQmlShellBanners::backgroundShowsTrafficMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("picture");
    // Holds the name of a theme property, not a number, so the test follows the palette when its
    // values change. The snail has a property of its own, while low and medium share one.
    QTest::addColumn<QString>("opacity");
    QTest::newRow("snail") << 0 << "traffic_mode_snail.png" << "snailBackgroundOpacity";
    QTest::newRow("low") << 1 << "traffic_mode_low.png" << "modeBackgroundOpacity";
    QTest::newRow("medium") << 2 << "traffic_mode_medium.png" << "modeBackgroundOpacity";
    // placeholder
    QTest::newRow("high") << 3 << "" << "";
}

// The classic page shows the picture of the mode in force at the palette's
// opacity, none for high; the new interface shows none.
void TestQmlShellBanners::backgroundShowsTrafficMode()
{
    QFETCH(int, mode);
    QFETCH(QString, picture);
    QFETCH(QString, opacity);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QObject* tum = s.appFacade()->property("settings").value<QObject*>()->property("tum").value<QObject*>();
    QVERIFY(tum);
    // The mode is read back with a retry, so the picture is not looked for before the mode is in
    // force.
    tum->setProperty("currentMode", mode);
    QTRY_COMPARE(tum->property("currentMode").toInt(), mode);

    // The page's own background, not one a version switch left to be deleted.
    const auto shownPicture = [] {
        // Looked up on each call and not kept, because switching the version replaces the page and
        // a stored pointer could outlive its item.
        QObject* background = ShellSession::findObject(QStringLiteral("DownloadPageBackground"));
        return background ? background->findChild<QQuickItem*>(QStringLiteral("trafficModePicture")) : nullptr;
    };
    // An empty name stands for a mode without a picture, so the picture item itself must be
    // absent.
    if (picture.isEmpty()) {
        QTRY_VERIFY(!shownPicture());
    } else {
        // The null check comes first because the picture may not be made yet. The slash before the
        // name makes the whole file name count: "/traffic_mode_low.png" is not matched by a longer
        // name that merely ends the same way.
        QTRY_VERIFY(shownPicture() && shownPicture()->property("source").toUrl().toString().endsWith(QLatin1Char('/') + picture));
        QTRY_COMPARE(shownPicture()->property("status").toInt(), 1); // Image.Ready: the picture is in the resources
        // For the snail this evaluates appWindow.theme.snailBackgroundOpacity and compares the
        // result with the item's real opacity.
        QCOMPARE(shownPicture()->opacity(), bannersEval(s, QStringLiteral("appWindow.theme.") + opacity).toReal());
    }

    bannersEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = 2"));
    QTRY_VERIFY(!ShellSession::findObject(QStringLiteral("DownloadPageBackground"), true));
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = 1"));
    QTRY_COMPARE(s.engine()->rootObjects().value(0)->property("uiver").toInt(), 1);
    // Back to the mode without a picture, so that later tests start from a plain background.
    tum->setProperty("currentMode", 3);
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// The page with the shutdown banner, the support strip and, in the classic
// interface, the snail behind a few rows, in both versions and palettes.
void TestQmlShellBanners::looks()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    WwwTestServer server;
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/banners-" + QByteArray::number(i) + ".bin";
        // The three files are 3000, 3001 and 3002 bytes long, each under a path of its own, which
        // gives three separate rows.
        server.serveFile(path, QByteArray(3000 + i, 'b'));
        const qint64 request = s.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
        // A negative number means that the request was not made, and it must not be passed on to
        // the list.
        QVERIFY(request >= 0);
        s.addBuiltDownload(request, false);
    }
    // The exact count holds because no earlier test adds a download.
    QTRY_COMPARE(s.downloadsModel()->rowCount(), 3);

    QObject* power = bannersPower(s);
    power->setProperty("shutdownType", 0);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QVERIFY(QMetaObject::invokeMethod(s.appFacade(), "enableShowDonate", Q_ARG(bool, true)));
    QObject* tum = s.appFacade()->property("settings").value<QObject*>()->property("tum").value<QObject*>();
    tum->setProperty("currentMode", 0);
    for (int version : {1, 2}) {
        bannersEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = %1").arg(version));
        for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            bannersEval(s, QStringLiteral("uiSettingsTools.settings.theme = \"%1\"").arg(theme));
            // Switching the version replaces the page, so the banner has to be awaited again for
            // each look; the pause after it lets the page finish drawing.
            QTRY_VERIFY(bannersPageFlag(s, "bannerShown"));
            QTest::qWait(500);
            const QString name = QStringLiteral("banners-v%1-%2").arg(version).arg(theme);
            // Checks that a picture was taken, not what is on it. The two versions and two
            // palettes give four, from banners-v1-light to banners-v2-dark.
            QVERIFY(!ShellSession::screenshot(s.window(), name).isEmpty());
        }
    }
    // The theme, version, mode and plan are put back. The support strip is left switched on, and
    // its own test comes later and declines it.
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.theme = \"system\""));
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = 1"));
    tum->setProperty("currentMode", 3);
    power->setProperty("shutdownComputerWhenDownloadsFinished", false);
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// An installed remote banner is made once the window is active and special
// offers are on; when it says it is finished its id is remembered and it is
// not made again; a banner that does not load is not tried again in this run.
void TestQmlShellBanners::remoteBannerIsShownOnce()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Gives the file's URL, or an empty one if it could not be opened or fully written. The file
    // is closed on return, so the QML engine reads it complete.
    const auto writeBanner = [&dir](const QString& name, const QByteArray& code) {
        QDir(dir.path()).mkpath(name);
        QFile file(dir.filePath(name + QStringLiteral("/main.qml")));
        return file.open(QIODevice::WriteOnly) && file.write(code) == code.size()
                   ? QUrl::fromLocalFile(file.fileName()) : QUrl();
    };
    // Besides its size the banner has a signal "finished", through which the test ends it, and a
    // property "opened" that is true from the start.
    const QUrl good = writeBanner(QStringLiteral("good"), "import QtQuick\nRectangle { objectName: \"fakeRemoteBanner\"; "
                                                          "signal finished(); property bool opened: true; width: 80; height: 40 }\n");
    // "nonsense:" has no value, which is a syntax error, so the component ends in its error state
    // and no object is made.
    const QUrl broken = writeBanner(QStringLiteral("broken"), "import QtQuick\nRectangle { nonsense: }\n");
    QVERIFY(!good.isEmpty() && !broken.isEmpty());
    // The setting is addressed by its enum number and written as the text "1" or "0".
    const auto specialOffers = [&s](bool on) {
        bannersEval(s, QStringLiteral("App.settings.app.setValue(%1, \"%2\")")
                           .arg(int(AppSettings::ShowSpecialOffers)).arg(on ? 1 : 0));
    };
    const auto bannerMade = [] { return ShellSession::findObject(QStringLiteral("fakeRemoteBanner"), false); };

    QQuickWindow* window = s.window();
    window->requestActivate();
    QTRY_VERIFY(window->isActive());
    // Forgets the last banner shown, since a remembered id would keep a banner with the same id
    // from being made.
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.lastRemoteBannerId = \"\""));
    specialOffers(false);
    BannersFakeRemoteBanner fake;
    fake.install(QStringLiteral("banner-1"), good);
    QQmlComponent component(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/Banners/RemoteBannerManager.qml")));
    // beginCreate() makes the object but leaves its bindings unevaluated until completeCreate().
    // In between, the fake is put in place of the program's object and the item gets its parent in
    // the window. The root object's context lets the file find the ids of the main window. The
    // fake is declared before the manager, so it outlives it.
    std::unique_ptr<QObject> manager(component.beginCreate(qmlContext(s.engine()->rootObjects().value(0))));
    QVERIFY2(manager, qPrintable(component.errorString()));
    component.setInitialProperties(manager.get(), {{QStringLiteral("banner"), QVariant::fromValue<QObject*>(&fake)}});
    qobject_cast<QQuickItem*>(manager.get())->setParentItem(window->contentItem());
    component.completeCreate();

    // Proving that nothing appears needs time in which it could have appeared, here and in the
    // later waits of 1.5 seconds.
    QTest::qWait(1500);
    QVERIFY(!bannerMade());
    specialOffers(true);
    // Announces the same banner again, so that the manager looks at it once more now that offers
    // are on.
    emit fake.idChanged();
    QTRY_VERIFY(bannerMade());
    QVERIFY(manager->property("bannerOpened").toBool());
    QVERIFY(QMetaObject::invokeMethod(bannerMade(), "finished"));
    // The id is stored only after the banner has finished, and this is what the next announcement
    // of banner-1 is held against.
    QTRY_COMPARE(bannersEval(s, QStringLiteral("uiSettingsTools.settings.lastRemoteBannerId")).toString(),
                 QStringLiteral("banner-1"));
    QTRY_VERIFY(!bannerMade());
    QVERIFY(!manager->property("bannerOpened").toBool());

    // The same banner again, also announced anew: never made again.
    emit fake.idChanged();
    QTest::qWait(1500);
    QVERIFY(!bannerMade());

    // A new id, so the remembered banner-1 is no reason to skip it, and the manager does try to
    // load the file.
    fake.install(QStringLiteral("banner-2"), broken);
    QTRY_VERIFY(manager->property("component").value<QQmlComponent*>()
                && manager->property("component").value<QQmlComponent*>()->isError());
    // Both the id and the file would do on their own, as banner-1 showed with the same file. The
    // banner stays away because of the load error before it.
    fake.install(QStringLiteral("banner-3"), good);
    QTest::qWait(1500);
    QVERIFY(!bannerMade());
    // The broken file lies in a temporary directory, outside the paths looked for here, so its own
    // errors do not count; warnings from the manager's file do.
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// An add-on's banner asked for while the add-download dialog is open is taken
// about three seconds after the dialog closed, and a second request while one
// waits is ignored.
void TestQmlShellBanners::pluginBannerWaitsForTheAddDialog()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QQuickWindow* window = s.window();
    window->requestActivate();
    QTRY_VERIFY(window->isActive());
    BannersFakePluginsBanners fake;
    QQmlComponent component(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/Banners/PluginsBannersManager.qml")));
    // Created in two steps like the remote banner's manager above, so the scheduler connects to
    // the fake and not to the program's object.
    std::unique_ptr<QObject> scheduler(component.beginCreate(qmlContext(s.engine()->rootObjects().value(0))));
    QVERIFY2(scheduler, qPrintable(component.errorString()));
    component.setInitialProperties(scheduler.get(), {{QStringLiteral("manager"), QVariant::fromValue<QObject*>(&fake)}});
    qobject_cast<QQuickItem*>(scheduler.get())->setParentItem(window->contentItem());
    component.completeCreate();

    bannersEval(s, QStringLiteral("openBuildDownloadDialog()"));
    QTRY_VERIFY(bannersEval(s, QStringLiteral("createDownloadDialogOpened")).toBool());
    QObject* check = nullptr;
    // The timer's class is private to Qt, so it is found by its class name. Only the start is
    // compared, because QML may add a suffix to the name of a class it extends.
    for (QObject* child : scheduler->findChildren<QObject*>())
        if (QByteArray(child->metaObject()->className()).startsWith("QQmlTimer"))
            check = child;
    QVERIFY(check);
    // Both requests arrive while the dialog is open. "plugin-a" takes the waiting place and
    // "plugin-b" is dropped, not queued.
    emit fake.needToShowBanner(QStringLiteral("plugin-a"));
    emit fake.needToShowBanner(QStringLiteral("plugin-b"));
    QTest::qWait(3500);
    // The first check ran while the dialog was open (a loaded machine may run
    // it late): the next one starts with the close.
    QTRY_VERIFY(!check->property("running").toBool());
    // The check has run and stopped, yet the request is still waiting, so the open dialog held it
    // back without losing it.
    QCOMPARE(scheduler->property("waitingUuid").toString(), QStringLiteral("plugin-a"));

    QElapsedTimer sinceClose;
    sinceClose.start();
    bannersEval(s, QStringLiteral("buildDownloadDialog.close()"));
    QTRY_VERIFY(!bannersEval(s, QStringLiteral("createDownloadDialogOpened")).toBool());
    // Closing a dialog does not surely make the main window active again, so this is asked for.
    window->requestActivate();
    // Counted from the close asked, not from when the test saw it.
    QTest::qWait(int(qMax<qint64>(0, 2000 - sinceClose.elapsed())));
    // About 2 seconds after the close the request must still wait, and it then has 3 more seconds
    // to be taken. If seeing the close took 300 ms, the wait above was 1700 ms; if it took longer
    // than 2 seconds, there was none.
    QCOMPARE(scheduler->property("waitingUuid").toString(), QStringLiteral("plugin-a"));
    QTRY_COMPARE_WITH_TIMEOUT(scheduler->property("waitingUuid").toString(), QString(), 3000);
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// The add-on's banner dialog that the scheduler opens: its texts, the three
// answers and Escape, which answers nothing; a name from a manifest stays text.
void TestQmlShellBanners::pluginBannerDialogAnswers()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QQuickWindow* window = s.window();
    window->requestActivate();
    QTRY_VERIFY(window->isActive());
    // The program's own manager is there for the window's scheduler.
    QObject* programBanners = s.appFacade()->property("pluginsBanners").value<QObject*>();
    QVERIFY(programBanners);
    // Checks that the program's object has the signal the fake imitates, or the test could pass
    // with a scheduler that hears nothing in the program. The signature is written in Qt's
    // normalized form, where const QString& becomes QString; a missing signal gives -1.
    QVERIFY(programBanners->metaObject()->indexOfSignal("needToShowBanner(QString)") >= 0);
    BannersFakePluginsBanners fake;
    BannersFakePluginNames names;
    names.name = QStringLiteral("Video grabber");
    QQmlComponent component(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/Banners/PluginsBannersManager.qml")));
    std::unique_ptr<QObject> scheduler(component.beginCreate(qmlContext(s.engine()->rootObjects().value(0))));
    QVERIFY2(scheduler, qPrintable(component.errorString()));
    component.setInitialProperties(scheduler.get(), {{QStringLiteral("manager"), QVariant::fromValue<QObject*>(&fake)}});
    qobject_cast<QQuickItem*>(scheduler.get())->setParentItem(window->contentItem());
    component.completeCreate();

    emit fake.needToShowBanner(QStringLiteral("u-1"));
    // The scheduler takes about three seconds even with nothing in the way, so the limit is twice
    // that.
    QTRY_VERIFY_WITH_TIMEOUT(scheduler->property("dialogOpened").toBool(), 6000);
    QObject* dialog = nullptr;
    // Searched inside this scheduler, because the main window has one of its own.
    QTRY_VERIFY((dialog = ShellSession::findIn(scheduler.get(), QStringLiteral("PluginBannerDialog"))) != nullptr);
    // Replaced after the dialog has opened, so its texts must follow the property and not keep
    // what they read on opening.
    dialog->setProperty("plugins", QVariant::fromValue<QObject*>(&names));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Enjoy using Video grabber add-on?"), 3000, true));
    QVERIFY(ShellSession::waitForText(QStringLiteral("We would like to ask you to help this add-on to reach its potential users."),
                                      3000, true));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Please use your favorite social networks and forums to let the other "
                                                     "people know about Veltrane and Video grabber."),
                                      3000, true));
    auto* icon = qobject_cast<QQuickItem*>(ShellSession::findIn(dialog, QStringLiteral("pluginIcon")));
    QVERIFY(icon);
    QTRY_COMPARE(icon->property("status").toInt(), 1); // the generic picture, from the resources
    for (int version : {1, 2}) {
        for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            QVERIFY(s.setLook(version, theme));
            QTest::qWait(400);
            QVERIFY(!ShellSession::screenshot(window, QStringLiteral("plugin-banner-v%1-%2").arg(version).arg(theme)).isEmpty());
        }
    }
    QVERIFY(s.setLook(1, QStringLiteral("system")));

    // Opens the dialog directly, without the scheduler's delay, and answers with the named button,
    // or with Escape when the name is null. The earlier answers are cleared first, so the list
    // afterwards holds just what this round sent. It returns before the dialog has closed, so the
    // caller waits for that.
    const auto answer = [&](const char* button) {
        fake.answers.clear();
        if (!QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("u-1"))))
            return false;
        if (!QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 3000))
            return false;
        QTest::qWait(200);
        if (button)
            return ShellSession::click(ShellSession::findIn(dialog, QLatin1String(button)));
        QTest::keyClick(window, Qt::Key_Escape);
        return true;
    };
    using Answers = QList<std::pair<QString, bool>>;
    QVERIFY(answer("remindLaterButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // False: the add-on may ask again later. The dialog sends the uuid it was opened for.
    QCOMPARE(fake.answers, (Answers{{QStringLiteral("u-1"), false}}));
    QVERIFY(answer("okButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(fake.answers, (Answers{{QStringLiteral("u-1"), true}}));
    QVERIFY(answer("dialogCloseButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // The close cross counts as "OK" does, with true, so the add-on does not ask again. Escape
    // below differs: it closes the dialog and sends nothing.
    QCOMPARE(fake.answers, (Answers{{QStringLiteral("u-1"), true}}));
    QVERIFY(answer(nullptr));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(fake.answers, Answers());

    // Markup in a name shows as it is written.
    names.name = QStringLiteral("<b>Bold</b><img src=\"https://x.test/p.png\">");
    // The name changed without a signal. Setting the property to nothing and back makes the
    // bindings read it again.
    dialog->setProperty("plugins", QVariant());
    dialog->setProperty("plugins", QVariant::fromValue<QObject*>(&names));
    QVERIFY(QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("u-1"))));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Enjoy using ") + names.name + QStringLiteral(" add-on?"), 3000, true));
    // These two texts contain the add-on's name. Qt Quick's default text format detects tags and
    // would render them, so plain text has to be set on both.
    for (const char* name : {"dialogTitleText", "shareText"}) {
        QObject* text = ShellSession::findIn(dialog, QLatin1String(name));
        QVERIFY2(text, name);
        QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
    }
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
    // The dialog also uses files from the shell's dialogs directory, which bannersWarnings() does
    // not look at.
    QVERIFY2(ShellSession::qmlWarningsNaming({QStringLiteral("/Dialogs/")}).isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

namespace {

// Builds an archive in memory from pairs of name and content. A failure to open or to write in
// full gives an empty array, which the caller must check.
QByteArray bannersZip(const QList<std::pair<QString, QByteArray>>& entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(data) != data.size())
            return {};
        // An entry has to be closed before the next one is opened, as a zip is written one entry
        // at a time.
        file.close();
    }
    // Closing writes the archive's central directory, so the bytes are not a valid zip before
    // this.
    zip.close();
    return bytes;
}

} // namespace

// A signed banner announced to the program's own manager is fetched through
// the web module, shown centred over the window as an open dialog, reaches
// the maker's site through Appr only, and once finished is not shown again.
void TestQmlShellBanners::installedRemoteBannerShowsCentred()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    // Cast to the real class, unlike the other facade objects, because the test needs its
    // manager() to announce a banner.
    auto* remote = qobject_cast<CppQmlRemoteBanner*>(s.appFacade()->property("remoteBanner").value<QObject*>());
    QVERIFY(remote);
    QVERIFY(remote->manager());
    // The banner's own QML reaches the object through Appr, while the shell uses App. Both must
    // lead to the same one.
    QVERIFY(bannersEval(s, QStringLiteral("Appr.remoteBanner === App.remoteBanner")).toBool());
    bannersEval(s, QStringLiteral("uiSettingsTools.settings.lastRemoteBannerId = \"\""));
    bannersEval(s, QStringLiteral("App.settings.app.setValue(%1, \"1\")").arg(int(AppSettings::ShowSpecialOffers)));
    QTRY_VERIFY(remote->manager()->isEnabled());

    // The click puts the banner's id into the address it opens, which later shows that the banner
    // could read it.
    const QByteArray main =
        "import QtQuick\nimport org.veltrane.vlt 1.0\n"
        "Rectangle {\n  id: banner\n  objectName: \"remoteTestBanner\"\n  signal finished()\n"
        "  property bool opened: true\n  width: 360; height: 180; radius: 8; color: \"#2f6fb5\"\n"
        "  Text { anchors.centerIn: parent; color: \"white\"; font.pixelSize: 22; text: \"Spring offer\" }\n"
        "  MouseArea { objectName: \"remoteTestOffer\"; anchors.fill: parent\n"
        "    onClicked: Appr.remoteBanner.openUrlInBrowser(\"https://www.veltrane.org/spring?id=\" + Appr.remoteBanner.id) }\n"
        "}\n";
    const QByteArray archive = bannersZip({{QStringLiteral("main.qml"), main}});
    QVERIFY(!archive.isEmpty());
    WwwTestServer server;
    server.serveFile("/spring.zip", archive);
    // The signature covers the archive exactly as it is served, and it is made with the private
    // half of the key whose public half the session was given. Changing the archive after this
    // line would make the two disagree.
    server.serveFile("/spring.sig", TestPluginSigning::sign(archive, m_keyPath));
    RemoteBannerInfo info{QStringLiteral("spring-2026"), QUrl(QString::fromLatin1(server.url("/spring.zip"))),
                          QUrl(QString::fromLatin1(server.url("/spring.sig"))), QStringLiteral("qml/zip")};
    QQuickWindow* window = s.window();
    window->requestActivate();
    QTRY_VERIFY(window->isActive());
    remote->manager()->installBanner(info);
    // Installing goes on in the event loop, and the id changes when it is done, so it serves as
    // the sign that the file below is already unpacked.
    QTRY_COMPARE_WITH_TIMEOUT(remote->property("id").toString(), info.id, 20000);
    QVERIFY(QFileInfo(s.dataDir() + QStringLiteral("/banner/main.qml")).isFile());

    QQuickItem* banner = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((banner = qobject_cast<QQuickItem*>(ShellSession::findObject(QStringLiteral("remoteTestBanner")))),
                             5000);
    QTest::qWait(300);
    const QPointF centre = banner->mapToScene(QPointF(banner->width() / 2, banner->height() / 2));
    // In a window 1000 by 700 the banner's centre should be at (500, 350). Less than 2 pixels of
    // difference is allowed on each axis, for rounding.
    QVERIFY(qAbs(centre.x() - window->contentItem()->width() / 2) < 2);
    QVERIFY(qAbs(centre.y() - window->contentItem()->height() / 2) < 2);
    // The main window must count the banner as an open modal dialog, as it does the shell's own.
    QVERIFY(bannersEval(s, QStringLiteral("appWindow.modalDialogOpened")).toBool());
    QVERIFY(!ShellSession::screenshot(window, QStringLiteral("remote-banner-v1")).isEmpty());

    BannersUrlCatcher catcher;
    // Takes over https addresses for the whole process, so the click opens no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QVERIFY2(ShellSession::click(ShellSession::findObject(QStringLiteral("remoteTestOffer"))),
             qPrintable(ShellSession::qmlWarningsText()));
    QTest::qWait(500);
    // The catcher is a local object, so the handler has to be withdrawn while it still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The whole list is compared: one click opens one address, with the announced id filled in at
    // its end.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.veltrane.org/spring?id=spring-2026"))});

    QVERIFY(QMetaObject::invokeMethod(banner, "finished"));
    QTRY_COMPARE(bannersEval(s, QStringLiteral("uiSettingsTools.settings.lastRemoteBannerId")).toString(), info.id);
    QTRY_VERIFY(!ShellSession::findObject(QStringLiteral("remoteTestBanner"), false));
    QVERIFY(!bannersEval(s, QStringLiteral("appWindow.modalDialogOpened")).toBool());
    // An active window is one of the conditions for making a banner, so it is met again before
    // checking that this one stays away.
    window->requestActivate();
    QTest::qWait(1500);
    QVERIFY(!ShellSession::findObject(QStringLiteral("remoteTestBanner"), false));

    // Special offers off: the banner goes from disk with its id.
    bannersEval(s, QStringLiteral("App.settings.app.setValue(%1, \"0\")").arg(int(AppSettings::ShowSpecialOffers)));
    QTRY_VERIFY(remote->property("id").toString().isEmpty());
    // Checked without a retry, so the directory must be gone by the time the id turns empty.
    QVERIFY(!QFileInfo::exists(s.dataDir() + QStringLiteral("/banner")));
    bannersEval(s, QStringLiteral("App.settings.app.setValue(%1, \"1\")").arg(int(AppSettings::ShowSpecialOffers)));
    QVERIFY2(bannersWarnings().isEmpty(), qPrintable(bannersWarnings().join(QLatin1Char('\n'))));
}

// Makes a main() without an application object, as Qt allows just one in a process and the session
// brings its own. The moc file is included below because classes with Q_OBJECT are defined in this
// source file.
QTEST_APPLESS_MAIN(TestQmlShellBanners)
#include "tst_qmlshellbanners.moc"
