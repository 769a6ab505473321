/*
 * Drives the settings and add-ons pages of the QML desktop shell with simulated clicks, keystrokes
 * and method calls, then checks what reached the facade, settings.ini, the disk and the screen.
 * The free helpers find items by objectName and read stored values back through the facade, so a
 * case compares what the user sees with what was stored. The cases share one ShellSession, which
 * session() starts when first needed; a case calls it before touching any page. init() takes the
 * window back to its first page between cases but leaves stored settings alone, so a case first
 * sets the values it relies on. Most checks poll, because the shell applies changes some time
 * after the input.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "abstractuierror.h"
#include "appsettings.h"
#include "settings/abstractuiexportimport.h"
#include "settings/dmcoresettings.h"
#include "settings/trafficusagemode.h"
#include "shellsession.h"
#include "testpluginpackages.h"
#include "testrequiredtools.h"

namespace {

const QStringList SettingsPageFolders = {QStringLiteral(":/qml_ui/desktop/SettingsPage"),
                                         QStringLiteral(":/qml_ui/desktop/PluginsPage"),
                                         QStringLiteral(":/qml_ui/desktop/Plugins")};

// Reaches a settings object in two hops, the facade's "settings" property and then the property
// called `name`. The result is null when either hop does not hold an object.
QObject* settingsFacade(ShellSession& session, const char* name)
{
    auto* settings = session.appFacade()->property("settings").value<QObject*>();
    return settings ? settings->property(name).value<QObject*>() : nullptr;
}

// Asks by method name through the meta-object. A call that fails leaves the string empty, so a
// comparison with an expected number fails instead of passing by accident.
QString tumValue(ShellSession& session, TrafficUsageMode::Mode mode, DmCoreSettings::Setting setting)
{
    QString value;
    // The return value is there right after the call because the facade lives in the calling
    // thread; a queued call could not return one.
    QMetaObject::invokeMethod(settingsFacade(session, "tum"), "value", Q_RETURN_ARG(QString, value),
                              Q_ARG(TrafficUsageMode::Mode, mode), Q_ARG(DmCoreSettings::Setting, setting));
    return value;
}

// Like tumValue, but for settings that are kept once and not per traffic mode.
QString dmcoreValue(ShellSession& session, DmCoreSettings::Setting setting)
{
    QString value;
    QMetaObject::invokeMethod(settingsFacade(session, "dmcore"), "value", Q_RETURN_ARG(QString, value),
                              Q_ARG(DmCoreSettings::Setting, setting));
    return value;
}

QString appValue(ShellSession& session, AppSettings::Setting setting)
{
    QString value;
    QMetaObject::invokeMethod(settingsFacade(session, "app"), "value", Q_RETURN_ARG(QString, value),
                              Q_ARG(AppSettings::Setting, setting));
    return value;
}

// Serves as a test for presence as well as a lookup: null means the object is not there or is not
// a visual item. Cases wait for it to turn null to see that a page is gone.
QQuickItem* pageItem(const char* objectName)
{
    return qobject_cast<QQuickItem*>(ShellSession::findObject(QLatin1String(objectName)));
}

// The settings page, opened as the main menu opens it.
QQuickItem* openSettingsPage(ShellSession& session)
{
    QObject* root = session.engine()->rootObjects().value(0);
    // Functions written in QML without parameter types take QVariant, so the bool has to be passed
    // as one or the method is not found.
    QMetaObject::invokeMethod(root, "openSettings", Q_ARG(QVariant, false));
    // Gives up after 10 seconds with null, which the callers catch with QVERIFY before they use
    // the page.
    if (!QTest::qWaitFor([] { return pageItem("SettingsPage") != nullptr; }, 10000))
        return nullptr;
    QTest::qWait(400); // the stack's transition
    return pageItem("SettingsPage");
}

// A visible item of the settings page. Through the item tree, since a
// repeater's items are no QObject children of anything.
QQuickItem* shownItem(const QString& objectName)
{
    return ShellSession::visibleItemBelow(pageItem("SettingsPage"), objectName);
}

// Scrolls the page so that `item` is on screen and clicks it.
void clickOnPage(QQuickItem* page, QQuickItem* item)
{
    // Scrolling comes first because a click goes to a window position, and an item outside the
    // visible part cannot be hit. Without a flickable the item is clicked where it is.
    auto* flick = page->findChild<QQuickItem*>(QStringLiteral("settingsFlick"));
    if (flick) {
        // Measured against the content item, the position does not depend on how far the page is
        // scrolled at the moment.
        const QPointF inContent = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // The furthest the page can scroll, or 0 when the content is shorter than the view; a
        // negative value would give qBound an upper limit below its lower one.
        const qreal maxY = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        // Leaves 40 pixels above the item where there is room. With content 2000 high in a view of
        // 600, an item at 700 scrolls to 660, one at 1900 stops at 1400 and one at 10 stays at 0.
        flick->setProperty("contentY", qBound(0.0, inContent.y() - 40, maxY));
        QTest::qWait(50);
    }
    // Has to be worked out after the scroll, since the scene position moves with the content.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(30);
}

// Types `text` into a field of the page over what it holds, as a user does;
// `paste` puts it in as one edit from the clipboard.
void typeInto(QQuickItem* page, const QString& fieldName, const QString& text, bool paste = false)
{
    QQuickItem* field = shownItem(fieldName + QStringLiteral("Field"));
    // On failure this returns from the helper only; the calling case runs on with the failure
    // recorded.
    QVERIFY2(field, qPrintable(fieldName + QLatin1Char(' ') + ShellSession::qmlWarningsText()));
    clickOnPage(page, field);
    QTRY_VERIFY(field->hasActiveFocus());
    // Select all and Backspace empty the field first, so an empty `text` is a way to clear it.
    QTest::keyClick(field->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->window(), Qt::Key_Backspace);
    // Pasting matters for refused values: typed key by key, "65536" would pass through 6553, a
    // valid port that could be stored before the last digit makes the input invalid.
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field->window(), Qt::Key_V, Qt::ControlModifier);
    } else {
        // Key clicks take Latin-1 characters only; text beyond that has to be pasted.
        for (const QChar c : text)
            QTest::keyClick(field->window(), c.toLatin1());
    }
    QTest::qWait(30);
}

// A dialog object can exist while it is closed, so finding it is not enough and its visibility is
// asked too. A dialog that is not found counts as not shown.
bool dialogShown(const char* objectName)
{
    QObject* dialog = ShellSession::findObject(QLatin1String(objectName), false);
    return dialog && dialog->property("visible").toBool();
}

// Does nothing when the dialog is not found, which lets init() call it without knowing how the
// last case ended.
void closeDialog(const char* objectName)
{
    if (QObject* dialog = ShellSession::findObject(QLatin1String(objectName), false))
        QMetaObject::invokeMethod(dialog, "accept");
    QTest::qWait(50);
}

// The mean lightness of a window's pixels near its bottom-left corner, where
// only the page's background is drawn.
int backgroundLightness(QQuickWindow* window)
{
    const QImage image = window->grabWindow();
    int sum = 0;
    // Takes five pixels on a diagonal, for an image 700 high from (4, 696) to (8, 692), so that
    // one odd pixel cannot decide the result. Lightness runs from 0 for black to 255 for white.
    for (int i = 0; i < 5; ++i)
        sum += QColor(image.pixel(4 + i, image.height() - 4 - i)).lightness();
    return sum / 5;
}

// What the window shows now in both interface versions, light and dark, as
// the preferences page sets them; back to the first version, light, after.
void screenshotInEveryLook(ShellSession& s, const QString& name)
{
    QObject* root = s.engine()->rootObjects().value(0);
    // Goes from the root window to its settings tools and on to the settings object; a missing
    // link gives null, and the check below ends the helper.
    QObject* tools = root ? root->property("uiSettingsTools").value<QObject*>() : nullptr;
    QObject* uiSettings = tools ? tools->property("settings").value<QObject*>() : nullptr;
    QVERIFY(uiSettings);
    for (int version : {1, 2}) {
        for (bool dark : {false, true}) {
            uiSettings->setProperty("uiVersion", version);
            uiSettings->setProperty("theme", dark ? "dark" : "light");
            // Gives the window time to rebuild and repaint before it is grabbed.
            QTest::qWait(300);
            // Makes one name per look, for example "plugins-page-v2-dark", so the four pictures do
            // not overwrite one another.
            const QString look = QStringLiteral("-v%1-%2").arg(version).arg(dark ? "dark" : "light");
            ShellSession::screenshot(s.window(), name + look);
        }
    }
    // The session outlives the case, and later steps take the light first version as their
    // starting point.
    uiSettings->setProperty("theme", "light");
    uiSettings->setProperty("uiVersion", 1);
    QTest::qWait(300);
}

} // namespace

// The preferences and add-ons pages over the real facade, on vlt's main
// window under xvfb-run.
class TestQmlShellSettingsPage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared, and a slot ending in _data supplies
    // the rows for the one named before the suffix. The order counts because the session is
    // shared: looks() expects no add-on to be installed, and the case that installs one comes
    // after it.
    void initTestCase();
    void cleanupTestCase();
    // Runs before each data row too, not just before each test function.
    void init();
    void filesLoad_data();
    void filesLoad();
    void trafficLimitReachesEngine();
    void invalidInputIsKept_data();
    void invalidInputIsKept();
    void exportThenImportRoundTrips();
    void badImportChangesNothing_data();
    void badImportChangesNothing();
    void darkThemeRepaintsEveryWindow();
    void troubleshootingSwitchesAndArchive();
    void virusCheckDialogOpensTheAntivirusSection();
    void looks();
    void addonFromFileThroughThePage();

private:
    ShellSession& session();
    std::unique_ptr<ShellSession> m_session;
    // Holds the exported settings, the broken import files and the ZIP archive; the folder is
    // deleted together with the test object.
    QTemporaryDir m_files;
};

void TestQmlShellSettingsPage::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // Without a valid folder the file paths built later would be empty. A failure in this slot
    // keeps the test functions from running.
    QVERIFY(m_files.isValid());
}

void TestQmlShellSettingsPage::cleanupTestCase()
{
    // The session is destroyed here, ahead of endProcess, and not left to the destructor of the
    // test object, which runs later.
    m_session.reset();
    ShellSession::endProcess();
}

void TestQmlShellSettingsPage::init()
{
    // Clearing comes before the steps below, so a warning raised while the old pages are closed
    // counts against the case about to start.
    ShellSession::clearQmlWarnings();
    if (m_session && m_session->isRunning()) {
        // Each case starts on the downloads page with no dialog open.
        closeDialog("invalidSettingsDialog");
        closeDialog("settingsResultDialog");
        QObject* root = m_session->engine()->rootObjects().value(0);
        // Evaluated in the root's own context so that stackView resolves. It pops the pages
        // directly because the page's back button is refused while the input is invalid, which is
        // how the rejected rows of invalidInputIsKept end. Immediate skips the transition, so no
        // half-closed page is left for the next case to find.
        QQmlExpression back(qmlContext(root), root,
                            QStringLiteral("while (stackView.depth > 1) stackView.pop(null, StackView.Immediate)"));
        back.evaluate();
        QTest::qWait(100);
    }
}

// Starts the shell on the first call, and again if it has stopped since. A failed start is only
// logged here with its error text.
ShellSession& TestQmlShellSettingsPage::session()
{
    if (!m_session)
        m_session = std::make_unique<ShellSession>();
    if (!m_session->isRunning()) {
        if (!m_session->start())
            qWarning("the session did not start: %s", qPrintable(m_session->errorText()));
        QTest::qWaitFor([this] { return m_session->isUiReady(); }, 20000);
        // A fixed size keeps scroll positions and screenshots alike from run to run. It is set
        // only when the session starts, not on later calls.
        m_session->window()->resize(1000, 700);
    }
    return *m_session;
}

void TestQmlShellSettingsPage::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    // The rows come from the files found at run time, so a new QML file gets tested without a
    // change here. The file is also the row's name and so shows up in a failure.
    for (const QString& file : ShellSession::desktopQmlFiles(SettingsPageFolders))
        QTest::newRow(qPrintable(file)) << file;
}

void TestQmlShellSettingsPage::filesLoad()
{
    QFETCH(QString, file);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    const QString error = s.instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A file can be instantiated without an error and still raise warnings, such as a binding that
    // reads an undefined value, so both are checked.
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// Limits typed on the page reach the engine's table of that mode, speeds in
// bytes per second, and the page shows them again when opened anew.
void TestQmlShellSettingsPage::trafficLimitReachesEngine()
{
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    // In these field names the number stands for the traffic mode: the cases pair 0 with Snail, 1
    // with Low, 2 with Medium and 3 with High.
    typeInto(page, QStringLiteral("tum_1_maxDownloads"), QStringLiteral("7"));
    typeInto(page, QStringLiteral("tum_0_maxDownloadSpeed"), QStringLiteral("150"));
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::Low, DmCoreSettings::MaxDownloads), QStringLiteral("7"));
    // The page takes kilobytes and the engine keeps bytes: 150 * 1024 = 153600. The comparison is
    // retried because a typed value arrives with a delay.
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::Snail, DmCoreSettings::MaxDownloadSpeed), QStringLiteral("153600"));
    // Another mode's entry is untouched.
    QVERIFY(tumValue(s, TrafficUsageMode::High, DmCoreSettings::MaxDownloads) != QStringLiteral("7"));

    // A true result says only that the method exists and was called; the next line checks that the
    // page has really gone.
    QVERIFY(QMetaObject::invokeMethod(page, "tryLeave"));
    QTRY_VERIFY(!pageItem("SettingsPage"));
    // The old page is gone, so its pointer must be replaced before further use.
    page = openSettingsPage(s);
    QVERIFY(page);
    // Shows the conversion in the other direction, 153600 / 1024 = 150, on a page built anew from
    // the stored value.
    QCOMPARE(shownItem(QStringLiteral("tum_0_maxDownloadSpeedField"))->property("text").toString(),
             QStringLiteral("150"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellSettingsPage::invalidInputIsKept_data()
{
    // `input` is the field's name without "Field", except "schedule", which stands for a series of
    // clicks and ignores `value`.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Ports run from 1 to 65535, so 0 and 65536 test the values just outside both ends.
    QTest::newRow("proxy port 0") << "proxyPort" << "0" << false;
    QTest::newRow("proxy port 65536") << "proxyPort" << "65536" << false;
    QTest::newRow("proxy port not a number") << "proxyPort" << "80a" << false;
    QTest::newRow("proxy port 8080") << "proxyPort" << "8080" << true;
    QTest::newRow("relative folder") << "downloadFolder" << "Downloads/new" << false;
    QTest::newRow("empty folder") << "downloadFolder" << "" << false;
    QTest::newRow("absolute folder") << "downloadFolder" << "/tmp/vlt-downloads" << true;
    QTest::newRow("negative limit") << "tum_2_maxConnections" << "-3" << false;
    QTest::newRow("schedule without a day") << "schedule" << "" << false;
    QTest::newRow("torrent port 65536") << "btPort" << "65536" << false;
    QTest::newRow("torrent port 6881") << "btPort" << "6881" << true;
    // The arguments need the %path% placeholder, which marks where the file to scan goes; without
    // it they are refused.
    QTest::newRow("scanner arguments without the file") << "antivirusArgs" << "--scan" << false;
    QTest::newRow("scanner arguments with the file") << "antivirusArgs" << "--scan %path%" << true;
    QTest::newRow("browser size limit not a number") << "wbTooSmallSize" << "12k" << false;
    QTest::newRow("browser size limit 64") << "wbTooSmallSize" << "64" << true;
}

// Input the page refuses is stored nowhere, and leaving shows "Invalid
// settings" and stays; valid input is stored and the page can be left.
void TestQmlShellSettingsPage::invalidInputIsKept()
{
    QFETCH(QString, input);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);

    // Reads all the settings that the rows can touch, not just the one under test, so a refused
    // value that spills over into a neighbouring setting is noticed as well. It reads afresh on
    // each call.
    const auto stored = [&] {
        return QStringList{appValue(s, AppSettings::NetworkProxyMode), appValue(s, AppSettings::Http_ProxyHost),
                           appValue(s, AppSettings::Http_ProxyPort), dmcoreValue(s, DmCoreSettings::DefaultDownloadPath),
                           tumValue(s, TrafficUsageMode::Medium, DmCoreSettings::MaxConnections),
                           dmcoreValue(s, DmCoreSettings::ScheduleForNewDownloads),
                           dmcoreValue(s, DmCoreSettings::EnableSchedulerForNewDownloads),
                           dmcoreValue(s, DmCoreSettings::BtSessionPort),
                           dmcoreValue(s, DmCoreSettings::AntivirusArgs),
                           appValue(s, AppSettings::WbDownloadsTooSmallSizeValue)};
    };
    QStringList before;
    if (input == QLatin1String("proxyPort")) {
        // Sets up a manual proxy with a host and no port before the snapshot, so that the port
        // pasted afterwards is the only thing that decides the row.
        clickOnPage(page, shownItem(QStringLiteral("proxyManual")));
        typeInto(page, QStringLiteral("proxyHost"), QStringLiteral("127.0.0.1"));
        typeInto(page, QStringLiteral("proxyPort"), QString());
        before = stored();
        typeInto(page, input, value, true);
    } else if (input == QLatin1String("schedule")) {
        clickOnPage(page, shownItem(QStringLiteral("schedulerForNew")));
        // Six clicks take out days 0 to 5 and leave day 6. The snapshot then holds a schedule that
        // is still valid, to be compared with the one that has no day.
        for (int day = 0; day < 6; ++day)
            clickOnPage(page, shownItem(QStringLiteral("scheduleDay%1").arg(day)));
        before = stored();
        // The last day left: a schedule without any.
        clickOnPage(page, shownItem(QStringLiteral("scheduleDay6")));
    } else {
        // Shown only with the user's own scanner or a size limit on.
        if (input == QLatin1String("antivirusArgs") && !shownItem(QStringLiteral("antivirusArgsField")))
            QSKIP("a scanner found on this machine is chosen");
        // Clicked only when the field is disabled; with the limit already on, from an earlier row
        // for instance, the click would switch it off.
        if (input == QLatin1String("wbTooSmallSize") && !shownItem(QStringLiteral("wbTooSmallSizeField"))->isEnabled())
            clickOnPage(page, shownItem(QStringLiteral("wbTooSmallSizeCheck")));
        before = stored();
        typeInto(page, input, value, true);
    }
    // A refused value shows as no change, which is true at once and cannot be polled for. The wait
    // gives a wrongly accepted value time to be stored before the comparison.
    QTest::qWait(300); // the facade gathers changes
    QCOMPARE(page->property("hasInvalidInput").toBool(), !accepted);
    if (accepted)
        QVERIFY(stored() != before);
    else
        QCOMPARE(stored(), before);

    clickOnPage(page, shownItem(QStringLiteral("settingsBackButton")));
    if (accepted) {
        QTRY_VERIFY(!pageItem("SettingsPage"));
        QVERIFY(!dialogShown("invalidSettingsDialog"));
    } else {
        // The dialog and the page stay open at the end of a refused row; init() closes both before
        // the next one.
        QTRY_VERIFY(dialogShown("invalidSettingsDialog"));
        QVERIFY(ShellSession::waitForText(QStringLiteral("Invalid settings"), 2000));
        QVERIFY(pageItem("SettingsPage"));
        // Compared a second time because the attempt to leave could itself have written the
        // refused value.
        QCOMPARE(stored(), before);
    }
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// Settings exported to a file and changed afterwards come back on import, in
// the engine and on the page.
void TestQmlShellSettingsPage::exportThenImportRoundTrips()
{
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    // The value goes from 13, which is exported, to 21 and back to 13 on import. Waiting until the
    // engine has 13 ensures that the export sees it.
    typeInto(page, QStringLiteral("tum_2_maxDownloads"), QStringLiteral("13"));
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::Medium, DmCoreSettings::MaxDownloads), QStringLiteral("13"));

    const QString file = m_files.filePath(QStringLiteral("exported-settings.json"));
    // Hands over the path directly, so no file dialog has to be operated.
    QMetaObject::invokeMethod(page, "exportSettingsTo", Q_ARG(QVariant, file));
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown("settingsResultDialog"), 10000);
    QVERIFY(ShellSession::waitForText(QStringLiteral("Settings exported successfully."), 2000));
    QVERIFY(QFileInfo(file).size() > 0);
    // Export and import report in the same dialog. Left open, it would satisfy the wait after the
    // import before the import had finished.
    closeDialog("settingsResultDialog");

    typeInto(page, QStringLiteral("tum_2_maxDownloads"), QStringLiteral("21"));
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::Medium, DmCoreSettings::MaxDownloads), QStringLiteral("21"));
    QMetaObject::invokeMethod(page, "importSettingsFrom", Q_ARG(QVariant, file));
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown("settingsResultDialog"), 10000);
    QVERIFY(ShellSession::waitForText(QStringLiteral("Settings imported successfully."), 2000));
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::Medium, DmCoreSettings::MaxDownloads), QStringLiteral("13"));
    // The page was open during the import, so this shows that a field follows the stored value
    // without being opened again.
    QTRY_COMPARE(shownItem(QStringLiteral("tum_2_maxDownloadsField"))->property("text").toString(), QStringLiteral("13"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellSettingsPage::badImportChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    // The rows differ in where reading breaks down: in the middle of a value, at the first
    // character, not at all in well-formed JSON that holds no settings, and on a file with no
    // content.
    QTest::newRow("cut-off JSON") << QByteArray("{\"settings\": {\"MaxDownloads\": ");
    QTest::newRow("not JSON") << QByteArray("MaxDownloads=2\n");
    QTest::newRow("a JSON of something else") << QByteArray("{\"downloads\": [{\"url\": \"http://127.0.0.1/x\"}]}");
    QTest::newRow("empty") << QByteArray();
}

// A malformed or foreign file: the failure dialog with the service's own
// error text, and every setting as it was.
void TestQmlShellSettingsPage::badImportChangesNothing()
{
    QFETCH(QByteArray, content);
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    // Puts a known value in place, so that "unchanged" can be checked against 5 and not against
    // whatever an earlier case left.
    typeInto(page, QStringLiteral("tum_3_maxDownloads"), QStringLiteral("5"));
    QTRY_COMPARE(tumValue(s, TrafficUsageMode::High, DmCoreSettings::MaxDownloads), QStringLiteral("5"));
    const QString folder = dmcoreValue(s, DmCoreSettings::DefaultDownloadPath);

    // Names the file after the row with the blanks replaced, for example "bad-cut-off-JSON.json",
    // so the rows do not share a file.
    const QString file = m_files.filePath(QStringLiteral("bad-%1.json").arg(QTest::currentDataTag()).replace(' ', '-'));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing writes the buffered content out; the import opens the file by its path and would
    // otherwise find it incomplete.
    f.close();

    auto* service = qobject_cast<AbstractUiExportImport*>(s.appFacade()->property("exportImport").value<QObject*>());
    QVERIFY(service);
    QString serviceText;
    // Connected before the import begins, so the signal cannot be missed. The handler writes to a
    // local variable by reference, so it must be disconnected before that variable goes out of
    // scope.
    const auto connection = connect(service, &AbstractUiExportImport::importFinished, this,
                                    [&](const QString&, AbstractUiError* error) {
                                        if (error)
                                            serviceText = error->property("displayTextLong").toString();
                                    });
    QMetaObject::invokeMethod(page, "importSettingsFrom", Q_ARG(QVariant, file));
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown("settingsResultDialog"), 10000);
    disconnect(connection);
    // The text is filled only when the service reports an error, so an empty one means that the
    // import passed as successful.
    QVERIFY(!serviceText.isEmpty());
    QObject* dialog = ShellSession::findObject(QStringLiteral("settingsResultDialog"), false);
    QCOMPARE(dialog->property("text").toString(), serviceText);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Import failed"));
    QVERIFY(ShellSession::waitForText(serviceText, 2000));
    QCOMPARE(tumValue(s, TrafficUsageMode::High, DmCoreSettings::MaxDownloads), QStringLiteral("5"));
    QCOMPARE(dmcoreValue(s, DmCoreSettings::DefaultDownloadPath), folder);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The theme chosen on the page repaints the main window and a stand-alone
// dialog window that is open beside it.
void TestQmlShellSettingsPage::darkThemeRepaintsEveryWindow()
{
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    QObject* combo = shownItem(QStringLiteral("themeCombo"));
    QVERIFY(combo);
    // Emits the combo box's signal with the chosen index, 0 for light and 1 for dark, which runs
    // the page's handler without opening the popup.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 0)); // light
    QTest::qWait(200);

    QQmlComponent hostComponent(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/Dialogs/StandaloneCapableDialogHostWindow.qml")));
    QQmlComponent content(s.engine());
    // A minimal dialog body written in place, so the case tests the host window's background and
    // not some real dialog.
    content.setData("import QtQuick\nItem { property bool standalone; property var host; property bool opened;"
                    " property string title: \"Preview\"; implicitWidth: 240; implicitHeight: 120 }",
                    QUrl());
    QObject* root = s.engine()->rootObjects().value(0);
    // Creation is split in two so that dialogComponent is set before the window completes its
    // setup. The host is declared after `content` and is therefore destroyed before the component
    // it points to.
    std::unique_ptr<QObject> host(hostComponent.beginCreate(qmlContext(root)));
    QVERIFY2(host, qPrintable(hostComponent.errorString()));
    host->setProperty("dialogComponent", QVariant::fromValue(&content));
    hostComponent.completeCreate();
    auto* hostWindow = qobject_cast<QQuickWindow*>(host.get());
    QVERIFY(hostWindow);
    hostWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(hostWindow));

    // Both windows have to be light first, or the dark check would prove no change. The gap
    // between 160 and 90 keeps a half-finished repaint from passing as either theme.
    QVERIFY(backgroundLightness(s.window()) > 160);
    QVERIFY(backgroundLightness(hostWindow) > 160);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1)); // dark
    QTRY_COMPARE(s.engine()->rootObjects().value(0)->property("useDarkTheme").toBool(), true);
    QTRY_VERIFY(backgroundLightness(s.window()) < 90);
    QTRY_VERIFY(backgroundLightness(hostWindow) < 90);
    // Each try opens the file anew and sees what is on disk by then. The five seconds allow for
    // settings being written later than they are applied.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(s.iniPath(), QSettings::IniFormat).value(QStringLiteral("theme")).toString(),
                              QStringLiteral("dark"), 5000);
    ShellSession::screenshot(hostWindow, QStringLiteral("settings-theme-second-window-dark"));
    hostWindow->hide();
    // Puts the shared session back to light for the cases that follow.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 0));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The log switches reach settings.ini as the next start reads them, and the
// archive buttons' work leaves a ZIP of the logs, or nothing when it cannot.
void TestQmlShellSettingsPage::troubleshootingSwitchesAndArchive()
{
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    // Opens settings.ini anew on each call, so a retried comparison sees the latest write and not
    // an old copy.
    const auto ini = [&](const char* key) { return QSettings(s.iniPath(), QSettings::IniFormat).value(key); };
    clickOnPage(page, shownItem(QStringLiteral("logDebug")));
    QTRY_COMPARE(ini("logVerbosityLevel").toInt(), 4);
    clickOnPage(page, shownItem(QStringLiteral("logDownloadsManagement")));
    // Tests a single bit, because the value is a mask in which other categories may be set as
    // well.
    QTRY_VERIFY(ini("logCategories").toULongLong() & 0x2);
    clickOnPage(page, shownItem(QStringLiteral("logDisabled")));
    QTRY_COMPARE(ini("logVerbosityLevel").toInt(), 0);
    // Off, the log's details cannot be asked for.
    QVERIFY(!shownItem(QStringLiteral("logDebug"))->isEnabled());
    clickOnPage(page, shownItem(QStringLiteral("logDisabled")));
    // Switching the log on again gives level 1, not the 4 that was set before it was switched off.
    QTRY_COMPARE(ini("logVerbosityLevel").toInt(), 1);

    auto* group = page->findChild<QObject*>(QStringLiteral("troubleshootingSettings"));
    QVERIFY(group);
    const QString zip = m_files.filePath(QStringLiteral("logs.zip"));
    // The target is a file URL here and a plain path in the second call below, so both forms are
    // covered.
    QMetaObject::invokeMethod(group, "archive", Q_ARG(QVariant, QUrl::fromLocalFile(zip).toString()),
                              Q_ARG(QVariant, true));
    QTRY_VERIFY(dialogShown("settingsResultDialog"));
    QVERIFY(ShellSession::waitForText(QStringLiteral("The ZIP file has been saved."), 2000));
    QFile file(zip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A ZIP file that has entries starts with the bytes "PK", which tells an archive from an empty
    // or broken file.
    QCOMPARE(file.read(2), QByteArray("PK"));
    // The next run reports in the same dialog, so it has to be closed or the following wait would
    // end at once.
    closeDialog("settingsResultDialog");

    // The parent folder does not exist, so the write has to fail; the check further down makes
    // sure that nothing was created there.
    const QString nowhere = m_files.filePath(QStringLiteral("no-such-folder/logs.zip"));
    QMetaObject::invokeMethod(group, "archive", Q_ARG(QVariant, nowhere), Q_ARG(QVariant, false));
    QTRY_VERIFY(dialogShown("settingsResultDialog"));
    QVERIFY(ShellSession::waitForText(QStringLiteral("The ZIP file could not be written."), 2000));
    QVERIFY(!QFileInfo::exists(nowhere));
    closeDialog("settingsResultDialog");
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// "Virus check" without a scanner sends the user to the antivirus section,
// in view and marked in the sidebar.
void TestQmlShellSettingsPage::virusCheckDialogOpensTheAntivirusSection()
{
    ShellSession& s = session();
    QObject* root = s.engine()->rootObjects().value(0);
    // True asks for the antivirus section, while openSettingsPage passes false for a plain
    // opening.
    QMetaObject::invokeMethod(root, "openSettings", Q_ARG(QVariant, true));
    QTRY_VERIFY(pageItem("SettingsPage"));
    QQuickItem* page = pageItem("SettingsPage");
    QTRY_COMPARE(page->property("currentGroup").value<QObject*>()->property("title").toString(),
                 QStringLiteral("Antivirus"));
    auto* flick = page->findChild<QQuickItem*>(QStringLiteral("settingsFlick"));
    // The section lies below the first screen, so a page that was never scrolled would still be at
    // 0.
    QVERIFY(flick->property("contentY").toReal() > 0);
    QQuickItem* combo = shownItem(QStringLiteral("antivirusCombo"));
    QVERIFY(combo);
    // Mapped to the flickable itself and not to its content, so the scroll position is included:
    // between 0 and the flickable's height means on screen.
    const QPointF inFlick = combo->mapToItem(flick, QPointF(0, 0));
    QVERIFY2(inFlick.y() >= 0 && inFlick.y() < flick->height(), qPrintable(QString::number(inFlick.y())));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The page in both interface versions and both themes, switched on the page.
void TestQmlShellSettingsPage::looks()
{
    ShellSession& s = session();
    QQuickItem* page = openSettingsPage(s);
    QVERIFY(page);
    for (int version : {1, 2}) {
        // The combo box counts from 0 and the versions from 1, hence version - 1. The combo is
        // looked up again for each switch, so no pointer to it is held across one.
        QMetaObject::invokeMethod(shownItem(QStringLiteral("versionCombo")), "activated", Q_ARG(int, version - 1));
        QTRY_COMPARE(s.engine()->rootObjects().value(0)->property("uiver").toInt(), version);
        for (int theme : {0, 1}) {
            QMetaObject::invokeMethod(shownItem(QStringLiteral("themeCombo")), "activated", Q_ARG(int, theme));
            QTest::qWait(300);
            const QString name = QStringLiteral("settings-page-v%1-%2").arg(version).arg(theme ? "dark" : "light");
            // An empty result means that no picture was made, which fails the case.
            QVERIFY(!ShellSession::screenshot(s.window(), name).isEmpty());
        }
    }
    QMetaObject::invokeMethod(shownItem(QStringLiteral("themeCombo")), "activated", Q_ARG(int, 0));
    QMetaObject::invokeMethod(shownItem(QStringLiteral("versionCombo")), "activated", Q_ARG(int, 0));
    QVERIFY(QMetaObject::invokeMethod(page, "tryLeave"));
    QObject* root = s.engine()->rootObjects().value(0);
    QMetaObject::invokeMethod(root, "openPlugins");
    QTRY_VERIFY(pageItem("PluginsPage"));
    QTest::qWait(400);
    // Nothing installed: the promoted add-on, the install button and the help
    // line; nothing to check for updates.
    QVERIFY(ShellSession::waitForText(QStringLiteral("Need help installing?"), 2000));
    QQuickItem* plugins = pageItem("PluginsPage");
    QVERIFY(ShellSession::visibleItemBelow(plugins, QStringLiteral("installFromFileButton")));
    QVERIFY(ShellSession::visibleItemBelow(plugins, QStringLiteral("promotedAddon")));
    QObject* checkUpdates = ShellSession::findObject(QStringLiteral("checkUpdatesItem"), false);
    QVERIFY(checkUpdates);
    // Holds only while nothing is installed, so this case has to run before any add-on is added to
    // the shared session.
    QVERIFY(!checkUpdates->property("enabled").toBool());
    QObject* installItem = ShellSession::findObject(QStringLiteral("installFromFileItem"), false);
    QVERIFY(installItem && installItem->property("enabled").toBool());
    screenshotInEveryLook(s, QStringLiteral("plugins-page"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// A package picked on the add-ons page goes to the real plug-ins manager: its
// dangerous permission is asked in "Warning!", OK installs it into the list,
// a missing runtime is named, and "OK to remove?" removes its folder. The
// manifest's markup stays text everywhere.
void TestQmlShellSettingsPage::addonFromFileThroughThePage()
{
    ShellSession& s = session();
    QObject* facadePlugins = s.appFacade()->property("plugins").value<QObject*>();
    QVERIFY(facadePlugins && facadePlugins->property("mgr").value<QObject*>());
    QObject* root = s.engine()->rootObjects().value(0);
    QMetaObject::invokeMethod(root, "openPlugins");
    QTRY_VERIFY(pageItem("PluginsPage"));
    QTest::qWait(400);
    QQuickItem* page = pageItem("PluginsPage");

    // Fixed, because the list entry's objectName is built from it, as "pluginItem_" followed by
    // this value.
    const QString uuid = QStringLiteral("3f0c9a52-6b1d-4e8a-9c41-2a7d5e0b9f10");
    // `extra` is placed just before the closing brace, so it must begin with a comma. The name and
    // description carry markup to show whether any view renders it.
    const auto manifest = [&uuid](const QByteArray& extra) {
        return "{\"uuid\": \"" + uuid.toUtf8() +
               "\", \"name\": \"Grabber <b>bold</b>\", \"version\": \"1.2\", \"description\": \"Grabs <img "
               "src=x> pages\", \"mediaParser\": true, \"scripts\": [\"main.js\"]" + extra + "}";
    };
    QTemporaryDir packages;
    const QString vlx = packages.filePath(QStringLiteral("grabber.vlx"));
    QVERIFY(TestPluginPackages::writeZip(vlx, {{QStringLiteral("manifest.json"), manifest(", \"permissions\": [\"launchPython\"]")},
                                               {QStringLiteral("main.js"), "// parser"}}));
    QMetaObject::invokeMethod(page, "installFile", Q_ARG(QVariant, vlx));
    QVERIFY(ShellSession::waitForText(QStringLiteral("Add-on requests dangerous permission:"), 10000));
    QObject* dialog = ShellSession::findObject(QStringLiteral("pluginsPageDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Warning!"));
    QVERIFY(dialog->property("text").toString().contains(QStringLiteral("<b>Launch Python code</b>")));
    screenshotInEveryLook(s, QStringLiteral("plugins-warning"));
    // Looked up again, since the version and theme were switched in between and the earlier
    // pointer is not relied on.
    dialog = ShellSession::findObject(QStringLiteral("pluginsPageDialog"));
    QVERIFY(dialog);
    QVERIFY(ShellSession::clickEnabled(ShellSession::shownItemIn(dialog, QStringLiteral("okButton"))));

    // Listed with its name as text and its version.
    QTRY_VERIFY_WITH_TIMEOUT(ShellSession::visibleItemBelow(page, QStringLiteral("pluginItem_") + uuid), 15000);
    // Finding the tags as literal characters shows that the list does not render the manifest's
    // name as rich text.
    QVERIFY(ShellSession::waitForText(QStringLiteral("Grabber <b>bold</b>"), 5000, true));
    QQuickItem* item = ShellSession::visibleItemBelow(page, QStringLiteral("pluginItem_") + uuid);
    QCOMPARE(ShellSession::visibleItemBelow(item, QStringLiteral("pluginName"))->property("text").toString(),
             QStringLiteral("Grabber <b>bold</b>"));
    QVERIFY(!ShellSession::itemsWithTextIn(item, QStringLiteral("1.2"), true).isEmpty());
    // The promoted add-on gives way once something is installed and must be back after the removal
    // at the end.
    QVERIFY(!ShellSession::visibleItemBelow(page, QStringLiteral("promotedAddon")));
    const QDir pluginsFolder(QDir(s.dataDir()).filePath(QStringLiteral("plugins")));
    QVERIFY(!pluginsFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QTest::qWait(200);
    ShellSession::screenshot(s.window(), QStringLiteral("plugins-page-listed-v1-light"));

    // Another package asking for a runtime nobody has.
    const QString needs = packages.filePath(QStringLiteral("needs.vlx"));
    // A minimum of 999.0 keeps the requirement unmet even on a machine that has deno installed.
    QByteArray other = manifest(", \"dependencies\": {\"deno\": {\"minVersion\": \"999.0\"}}");
    // A different id makes this another add-on and not an update of the one just installed,
    // although the name is the same.
    other.replace(uuid.toUtf8(), "8d2b7e40-1c3a-4f5b-a6e9-0f4c2d1b3a57");
    QVERIFY(TestPluginPackages::writeZip(needs, {{QStringLiteral("manifest.json"), other},
                                                 {QStringLiteral("main.js"), "// parser"}}));
    QMetaObject::invokeMethod(page, "installFile", Q_ARG(QVariant, needs));
    QVERIFY(ShellSession::waitForText(QStringLiteral("requires the following software:"), 10000));
    dialog = ShellSession::findObject(QStringLiteral("pluginsPageDialog"));
    const QString missingText = dialog->property("text").toString();
    // The dialog uses markup of its own, so the name has to arrive escaped: <b> becomes &lt;b&gt;
    // and is shown as typed.
    QVERIFY2(missingText.contains(QStringLiteral("Grabber &lt;b&gt;bold&lt;/b&gt; add-on requires")), qPrintable(missingText));
    QVERIFY2(missingText.contains(QStringLiteral("deno 999.0 or higher")), qPrintable(missingText));
    screenshotInEveryLook(s, QStringLiteral("plugins-missing-components"));
    dialog = ShellSession::findObject(QStringLiteral("pluginsPageDialog"));
    QVERIFY(dialog);
    // Refusing must leave nothing behind: only the first add-on is removed below, and the folder
    // is then expected to be empty.
    QMetaObject::invokeMethod(dialog, "reject");
    QTest::qWait(100);

    // Removing asks first, then the folder goes.
    QMetaObject::invokeMethod(page, "askRemove", Q_ARG(QVariant, uuid), Q_ARG(QVariant, QStringLiteral("Grabber")));
    QVERIFY(ShellSession::waitForText(QStringLiteral("OK to remove?"), 5000));
    dialog = ShellSession::findObject(QStringLiteral("pluginsPageDialog"));
    QVERIFY(ShellSession::clickEnabled(ShellSession::shownItemIn(dialog, QStringLiteral("okButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(!ShellSession::visibleItemBelow(page, QStringLiteral("pluginItem_") + uuid), 15000);
    // Polled apart from the list, since the entry may vanish before the files are deleted.
    QTRY_VERIFY(pluginsFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(ShellSession::visibleItemBelow(page, QStringLiteral("promotedAddon")));
    QMetaObject::invokeMethod(page, "leave");
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// This main function creates no application object, so code that needs one, such as the clipboard,
// has to run after session() has started the shell.
QTEST_APPLESS_MAIN(TestQmlShellSettingsPage)
#include "tst_qmlshellsettingspage.moc"
