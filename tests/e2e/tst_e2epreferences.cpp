/*
 * Drives the preferences page of one running vlt by accessible names and mouse clicks, then checks
 * visible texts, screenshots and files in the user's home. initTestCase builds the desktop, user,
 * process, accessibility reader and hand in that order and leaves the page open; the test slots
 * share them and don't restart vlt. QtTest runs the slots in declaration order, so each one
 * inherits the language, theme and interface version left by the one before. The last slot reads
 * the error output collected up to then.
 */
#include <QStandardPaths>
#include <QtTest>

#include "e2eaccessibility.h"
#include "e2ehand.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

// Both limits are in milliseconds: two minutes for the start, twenty seconds for a reaction of the
// page.
constexpr int PrefsStartMs = 120000;
constexpr int PrefsUiMs = 20000;

// The sections a user reaches from the page's sidebar.
const QStringList PrefsSections = {
    QStringLiteral("General"),       QStringLiteral("Language"),        QStringLiteral("Downloads"),
    QStringLiteral("Browser integration"), QStringLiteral("Connection"), QStringLiteral("Traffic limits"),
    QStringLiteral("Scheduler"),     QStringLiteral("Notifications"),   QStringLiteral("Antivirus"),
    QStringLiteral("Remote access"), QStringLiteral("Interface"),     QStringLiteral("Troubleshooting"),
    QStringLiteral("Advanced")};

// Shown where the desktop and the torrent module offer them.
const QStringList PrefsOptionalSections = {QStringLiteral("Integration"), QStringLiteral("BitTorrent")};

const QString PrefsSidebarRole = QStringLiteral("push button");

} // namespace

// The preferences page of a user's vlt, driven as a screen reader's user and
// a mouse drive it: every section in both interface versions and themes, the
// browsers' switches against the manifests in the home, the language.
class TestE2ePreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everySectionShowsInBothVersionsAndThemes();
    void browserSwitchWritesAndRemovesItsManifest();
    void languageSwitchesTheTexts();
    // Has to stay the last slot: it judges the output of the slots that ran before it.
    void noQmlWarnings();

private:
    // Reads the names afresh at each call, so it can be polled while the page changes. It needs a
    // started process, because m_vlt is dereferenced unchecked.
    QStringList names() const { return m_a11y->namesOf(m_vlt->processId()); }
    bool choose(const QString& combo, const QString& entry) const;
    bool showSection(const QString& name) const;
    QString manifest(const QString& relative) const { return m_user->path(relative); }

    // Members are destroyed in reverse order, so the hand goes before the accessibility reader and
    // the desktop it was built with, and the process before its user.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    std::unique_ptr<E2eAccessibility> m_a11y;
    std::unique_ptr<E2eHand> m_hand;
    QString m_artifacts;
};

// Opens the combo box with the mouse and clicks the entry in its list.
bool TestE2ePreferences::choose(const QString& combo, const QString& entry) const
{
    // The entry is looked for after the box was clicked, and not at all if that click failed.
    return m_hand->clickOn(combo, QStringLiteral("combo box")) && m_hand->clickOn(entry, QStringLiteral("list item"));
}

bool TestE2ePreferences::showSection(const QString& name) const
{
    const bool shown = m_hand->press(name, PrefsSidebarRole);
    // Gives the page time to change before the caller looks for controls or takes a picture. The
    // result reports the press, not that the section has appeared.
    QTest::qWait(400);
    return shown;
}

void TestE2ePreferences::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // Chromium's and Firefox's profiles, as a user who ran both has them.
    QVERIFY(QDir().mkpath(m_user->path(QStringLiteral("config/chromium"))));
    QVERIFY(QDir().mkpath(m_user->path(QStringLiteral(".mozilla"))));
    // The ini value and the environment variable below must be set before start(), which launches
    // the process they are meant for.
    QVERIFY(m_user->storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    // Qt then turns its accessibility bridge on without a screen reader running; the names this
    // test looks up come through that bridge.
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, PrefsStartMs), qPrintable(m_user->logTail()));
    m_a11y = std::make_unique<E2eAccessibility>(m_desktop->busAddress());
    // The process id is fetched by a callback when it is needed, and is 0 while there is no
    // process.
    m_hand = std::make_unique<E2eHand>(*m_desktop, *m_a11y, [this] { return m_vlt ? m_vlt->processId() : 0; },
                                       m_artifacts, PrefsUiMs);
    QVERIFY2(m_a11y->isConnected(), "the session bus starts the accessibility bus");

    // A busy machine may drop a click into a menu still opening: the user clicks again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        // "Preferences" among the names means that the menu is still open from an earlier attempt,
        // so the button is not pressed a second time.
        if (!names().contains(QStringLiteral("Preferences")))
            QVERIFY2(m_hand->press(QStringLiteral("Main menu"), QStringLiteral("push button")),
                     qPrintable(names().join(" | ")));
        QVERIFY2(m_hand->clickOn(QStringLiteral("Preferences"), QStringLiteral("menu item")),
                 qPrintable(names().join(" | ")));
        // "Troubleshooting" is a sidebar section, so its name shows that the page has opened. Each
        // attempt waits up to 10 seconds, 30 for the three together.
        opened = QTest::qWaitFor([&] { return names().contains(QStringLiteral("Troubleshooting")); }, PrefsUiMs / 2);
    }
    // The picture has to be taken before the check below, which leaves the function on failure.
    if (!opened)
        m_hand->shot(QStringLiteral("preferences-not-opened"));
    QVERIFY2(opened, qPrintable(names().join(QLatin1String(" | "))));
}

void TestE2ePreferences::cleanupTestCase()
{
    // QtTest calls this even when initTestCase failed, possibly before vlt was started.
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2ePreferences::everySectionShowsInBothVersionsAndThemes()
{
    // Two versions, two themes and 13 fixed sections make 52 pictures, or 60 when both optional
    // sections are shown.
    for (const int version : {1, 2}) {
        QVERIFY(showSection(QStringLiteral("Interface")));
        const QString versionName = version == 1 ? QStringLiteral("Classic") : QStringLiteral("New");
        QVERIFY(choose(QStringLiteral("Interface version"), versionName));
        // Read after the version switch, so the optional sections are determined separately for
        // each version.
        const QStringList shown = names();
        QStringList sections = PrefsSections;
        for (const QString& optional : PrefsOptionalSections)
            if (shown.contains(optional))
                sections.append(optional);
        for (const QString& theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            // The inner loop ends on another section, while the theme box is on this one.
            QVERIFY(showSection(QStringLiteral("Interface")));
            QVERIFY2(choose(QStringLiteral("Theme"), theme), qPrintable(theme));
            for (const QString& section : std::as_const(sections)) {
                QVERIFY2(showSection(section), qPrintable(section));
                // "Browser integration" becomes "browser-integration", which gives
                // "preferences-v1-light-browser-integration" for the first version. The version
                // and theme in the name keep the pictures of one section apart.
                const QString slug = section.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
                const QString name =
                    QStringLiteral("preferences-v%1-%2-%3").arg(version).arg(theme.toLower(), slug);
                QVERIFY2(!m_hand->shot(name).isEmpty(), qPrintable(name));
            }
        }
    }
    // Puts the light theme back. The interface version is not reset, so the following slots run in
    // "New".
    QVERIFY(showSection(QStringLiteral("Interface")));
    QVERIFY(choose(QStringLiteral("Theme"), QStringLiteral("Light")));
}

void TestE2ePreferences::browserSwitchWritesAndRemovesItsManifest()
{
    const QString firefox = manifest(QStringLiteral(".mozilla/native-messaging-hosts/org.veltrane.browserhost.json"));
    const QString chromium =
        manifest(QStringLiteral("config/chromium/NativeMessagingHosts/org.veltrane.browserhost.json"));
    // The start wrote both.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(firefox).isFile() && QFileInfo(chromium).isFile(), PrefsUiMs);
    QVERIFY(showSection(QStringLiteral("Browser integration")));
    const QString firefoxSwitch = QStringLiteral("Let Firefox hand downloads over");

    // The switch is on after the start, so this click turns it off and the second one turns it on
    // again.
    QVERIFY(m_hand->clickOn(firefoxSwitch, QStringLiteral("check box")));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(firefox), PrefsUiMs);
    // Chromium's manifest must survive: the switch concerns one browser.
    QVERIFY(QFileInfo(chromium).isFile());
    QVERIFY(!m_hand->shot(QStringLiteral("preferences-firefox-off")).isEmpty());

    QVERIFY(m_hand->clickOn(firefoxSwitch, QStringLiteral("check box")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(firefox).isFile(), PrefsUiMs);
    QFile file(firefox);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The manifest's JSON writes each slash as "\/", so the expected path is escaped the same way
    // before the search: "/bin/browserhost" becomes "\/bin\/browserhost". "allowed_extensions" is
    // the key of Firefox's format; Chromium's uses "allowed_origins".
    QVERIFY2(text.contains("\"allowed_extensions\"") && text.contains(QFileInfo(E2eUser::program("browserhost"))
                                                                         .absoluteFilePath()
                                                                         .toUtf8()
                                                                         .replace("/", "\\/")),
             text.constData());
}

void TestE2ePreferences::languageSwitchesTheTexts()
{
    QVERIFY(showSection(QStringLiteral("Language")));
    QVERIFY2(choose(QStringLiteral("Interface language"), QStringLiteral("Deutsch (German)")),
             qPrintable(names().join(QLatin1String(" | "))));
    // The page's title, from the program's German translation.
    QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("Einstellungen")), PrefsUiMs);
    // No further waiting is needed here, since the German title has already appeared. The absence
    // of the English title below shows that it was replaced, not merely joined by the new one.
    QVERIFY(names().contains(QStringLiteral("Fehlerbehebung")));
    QVERIFY(!names().contains(QStringLiteral("Preferences")));
    QVERIFY(!m_hand->shot(QStringLiteral("preferences-german")).isEmpty());

    // The box has to be addressed by its German name now. Going back to English also proves that
    // the switch works in both directions without a restart.
    QVERIFY(choose(QStringLiteral("Sprache der Oberfläche"), QStringLiteral("American English (English)")));
    QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("Preferences")), PrefsUiMs);
}

// Everything above ran without one warning of the QML engine.
void TestE2ePreferences::noQmlWarnings()
{
    // Error output of the user's first start, the one made in initTestCase. vlt is still running
    // at this point, so the text reaches up to this moment and leaves out the shutdown.
    QFile err(m_user->path(QStringLiteral("vlt-1.err")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    QStringList warnings;
    for (const QString& line : QString::fromUtf8(err.readAll()).split(QLatin1Char('\n'))) {
        // A line counts if it contains one of these three marks, compared case-sensitively. The
        // matching lines are gathered first, so that a failure prints them together.
        if (line.contains(QLatin1String("qrc:/")) || line.contains(QLatin1String(".qml:"))
            || line.contains(QLatin1String("QML")))
            warnings.append(line);
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestE2ePreferences)
#include "tst_e2epreferences.moc"
