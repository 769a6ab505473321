/*
 * Drives the shell through QML expressions and checks what the update dialog shows and how
 * updateTools reacts. init() puts a scripted object in place of the program's manager; a test then
 * writes stage, state and flags into it with script() and reads the outcome from QML properties,
 * from visible items, or from the object's list of calls. cleanup() gives updateTools the
 * program's manager back and fails the test on QML warnings gathered since init() began. The
 * dialog, the indicator and the settings belong to the shell, not to the scripted object, so a
 * test has to reckon with what the one before left there.
 */
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include "shellsession.h"
#include "testrequiredtools.h"

namespace {

// A manager with wholeApp's properties and slots, scripted by the test; the
// update tools and the panel work on it as on the program's own.
const char* const ScriptedManager = R"(Qt.createQmlObject('import QtQuick; QtObject {
    property bool updatesAvailable: false; property string version: ""; property string changelog: "";
    property int stage: 0; property int state: 0; property int progress: -1; property bool restartRequired: false;
    property string lastErrorDescription: ""; property int initiator: 0; property var calls: [];
    function checkForUpdates() { calls = calls.concat(["check"]) }
    function downloadUpdates() { calls = calls.concat(["download"]) }
    function installUpdates() { calls = calls.concat(["install"]) }
    function performRestart() { calls = calls.concat(["restart"]) }
    function reset() { calls = calls.concat(["reset"]) }
    function abort() { calls = calls.concat(["abort"]) }
}', windowEvents, "scripted"))";

// visibleButtons() walks this list in order and the results are compared as lists, so expected
// buttons in the data rows must follow the same order: {"retryButton", "cancelButton"} matches,
// the reverse does not. A button whose name is missing here would go unnoticed.
const QStringList PanelButtons = {"retryButton", "updateButton", "okButton", "installButton", "relaunchButton",
                                  "laterButton", "checkAgainButton", "cancelButton"};

} // namespace

class TstUpdatePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void programsManagerIsTheFacade();
    void panelShowsStageAndState_data();
    void panelShowsStageAndState();
    void reactionRules_data();
    void reactionRules();
    void whatsNewTakesEachLine();
    void cancelResetsAndLaterKeepsTheIndicator();

private:
    QVariant eval(const QString& expression) { return m_session->eval(expression); }
    // Takes JavaScript statements in which m is the scripted manager, for example "m.stage = 1;
    // m.state = 2".
    void script(const QString& assignments);
    QQuickItem* panel();
    QStringList visibleButtons();

    // Filled by init() through ShellSession::started() and released in cleanupTestCase().
    std::unique_ptr<ShellSession> m_session;
};

void TstUpdatePanel::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
}

void TstUpdatePanel::cleanupTestCase()
{
    // The session goes before the process-wide part that prepareProcess() set up, in the reverse
    // of the order of creation.
    m_session.reset();
    ShellSession::endProcess();
}

void TstUpdatePanel::init()
{
    // Cleared before the session is started, so warnings raised while the shell comes up count
    // against the test too.
    ShellSession::clearQmlWarnings();
    ShellSession& s = ShellSession::started(m_session);
    QVERIFY2(s.isRunning(), qPrintable(s.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(s.isUiReady(), 20000);
    // A new manager alone would not reset these: panelShowsStageAndState(), for one, ends with the
    // dialog open and showArrows true.
    eval("windowEvents.updateTools.closeDialog(); windowEvents.updateTools.showArrows = false");
    // The script is itself a JavaScript expression, so it can stand on the right of the
    // assignment. Each test gets a new object with an empty calls list and the default values,
    // such as progress -1.
    eval(QString("windowEvents.updateTools.updater = ") + ScriptedManager);
    // Reading objectName needs a live object: with a null updater the expression would throw and
    // not give true.
    QVERIFY(eval("windowEvents.updateTools.updater.objectName === ''").toBool());
}

void TstUpdatePanel::cleanup()
{
    // The dialog closes while the scripted manager is still in place; only then does the program's
    // own come back.
    eval("windowEvents.updateTools.closeDialog(); windowEvents.updateTools.updater = App.updates.wholeApp");
    // Read after the restore, so that warnings from closing the dialog and changing the manager
    // are counted as well.
    const QStringList warnings = ShellSession::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TstUpdatePanel::script(const QString& assignments)
{
    // The assignments run one after another, and each that changes a value signals it at once. A
    // handler can therefore run before the later assignments are made, which makes their order
    // part of the test.
    eval("(function(m) { " + assignments + " })(windowEvents.updateTools.updater)");
}

QQuickItem* TstUpdatePanel::panel()
{
    // Gives null while the dialog's place holds no item, so callers can poll it with QTRY_VERIFY
    // until the dialog has been loaded.
    auto* dialog = eval("windowEvents.updateTools.updateDialogPlace.item").value<QObject*>();
    return dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
}

QStringList TstUpdatePanel::visibleButtons()
{
    QStringList names;
    for (const QString& name : PanelButtons)
        if (ShellSession::visibleItemBelow(panel(), name))
            names << name;
    return names;
}

// The program's own manager is what App.updates offers: the whole program's.
void TstUpdatePanel::programsManagerIsTheFacade()
{
    QVERIFY(eval("appWindow.updateSupported").toBool());
    QCOMPARE(eval("App.updates.wholeApp.state").toInt(), 0);
    QCOMPARE(eval("App.updates.wholeApp.progress").toInt(), -1);
    // Reads the enum through the QML import, so this covers the registration of the type as well
    // as its number. The data rows below write stages as bare numbers, and 4 has to stay the
    // installing one for them.
    QCOMPARE(eval("Qt.createQmlObject('import QtQuick; import org.veltrane.vlt.qtupdate 1.0; QtObject { "
                  "readonly property int n: QtUpdate.InstallUpdates }', windowEvents, 'enums').n")
                 .toInt(),
             4);
}

void TstUpdatePanel::panelShowsStageAndState_data()
{
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("link");
    // Status texts contain the program's name, so it is asked from the program and not written
    // out.
    const QString app = eval("App.shortDisplayName").toString();
    QTest::newRow("checking") << "m.stage = 0; m.state = 1" << "Checking for updates..." << QStringList{} << false;
    QTest::newRow("check failed") << "m.stage = 0; m.state = 2; m.lastErrorDescription = 'no route'" << "Error:"
                                  << QStringList{"retryButton", "cancelButton"} << false;
    // The changelog decides about the link: with 'x' it shows, and in the next row, the same but
    // for the changelog, it does not.
    QTest::newRow("new version") << "m.stage = 0; m.state = 3; m.updatesAvailable = true; m.version = '7.1'; m.changelog = 'x'"
                                 << "New version is available" << QStringList{"updateButton"} << true;
    QTest::newRow("new version, no changes") << "m.stage = 0; m.state = 3; m.updatesAvailable = true; m.version = '7.1'"
                                             << "New version is available" << QStringList{"updateButton"} << false;
    QTest::newRow("up to date") << "m.stage = 0; m.state = 3" << app + " is up to date" << QStringList{"okButton"} << false;
    QTest::newRow("downloading") << "m.stage = 1; m.state = 1; m.progress = 40" << "Downloading update"
                                 << QStringList{"cancelButton"} << false;
    QTest::newRow("download failed") << "m.stage = 1; m.state = 2" << "Error downloading update:"
                                     << QStringList{"retryButton", "cancelButton"} << false;
    // A finished download looks just like a running one, in text and button alike: the check of
    // the file, stage 2, is still to come.
    QTest::newRow("downloaded") << "m.stage = 1; m.state = 3" << "Downloading update" << QStringList{"cancelButton"} << false;
    QTest::newRow("checking the file") << "m.stage = 2; m.state = 1" << "Checking..." << QStringList{"cancelButton"} << false;
    // Overrides the initiator that the test sets first. With initiator 2 the same stage and state
    // lead to an install call without a question, as row 4 of reactionRules_data() shows.
    QTest::newRow("file checked, automatic") << "m.stage = 2; m.state = 3; m.initiator = 1" << "Update downloaded"
                                             << QStringList{"installButton", "cancelButton"} << false;
    QTest::newRow("pre-install failed") << "m.stage = 3; m.state = 2" << "Error occurred during installation:"
                                        << QStringList{"retryButton", "cancelButton"} << false;
    // No button at all here, not even cancel, unlike the download and the check of the file.
    QTest::newRow("installing") << "m.stage = 4; m.state = 1" << "Installing updates" << QStringList{} << false;
    QTest::newRow("installed, restart") << "m.stage = 4; m.state = 3; m.restartRequired = true"
                                        << "Relaunch " + app + " to update" << QStringList{"relaunchButton", "laterButton"}
                                        << false;
    // Differs from the row above only in restartRequired, which stays false: nothing to relaunch,
    // so the panel offers another check.
    QTest::newRow("installed") << "m.stage = 4; m.state = 3" << app + " is up to date" << QStringList{"checkAgainButton"}
                               << false;
}

void TstUpdatePanel::panelShowsStageAndState()
{
    QFETCH(QString, assignments);
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    QFETCH(bool, link);
    // The initiator comes first so that a row can replace it: the later assignment wins.
    script("m.initiator = 2; " + assignments);
    eval("windowEvents.updateTools.openDialog()");
    // panel() is asked anew at each poll, since the item may appear only some time after
    // openDialog().
    QTRY_VERIFY(panel() && panel()->isVisible());
    // Only the text is polled. Once it matches, the panel is taken as settled and the checks below
    // look just once.
    QTRY_COMPARE(eval("windowEvents.updateTools.updateDialogPlace.item.statusText").toString(), status);
    QCOMPARE(visibleButtons(), buttons);
    QCOMPARE(bool(ShellSession::visibleItemBelow(panel(), "whatsNewLink")), link);
    // Whether progress shows is worked out from the status text. "Checking..." ends with dots and
    // "Downloading update" has the right start, so both expect it; "Error downloading update:"
    // fits none of the three and expects it hidden.
    QCOMPARE(bool(ShellSession::visibleItemBelow(panel(), "updateProgress")),
             status.endsWith("...") || status.startsWith("Downloading") || status.startsWith("Installing"));
    QVERIFY(eval("windowEvents.updateTools.showArrows").toBool());
    ShellSession::screenshot(m_session->window(),
                             "update-panel-" + QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-"));
}

void TstUpdatePanel::reactionRules_data()
{
    // The column before sets the scene, change is the one assignment whose effect is tested, and
    // the rest is what must follow: the calls made on the manager and which of the two dialogs is
    // open.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("whatsNew");
    // script() takes any statements, so a row can set the program's setting 18 along with the
    // manager's properties. It is the setting the row names call installs off or on.
    const QString autoOff = "App.settings.app.setValue(18, '0'); m.initiator = 1; ";
    const QString autoOn = "App.settings.app.setValue(18, '1'); m.initiator = 1; ";
    QTest::newRow("1: automatic, installs off, update found")
        << autoOff + "m.updatesAvailable = true" << "m.state = 3" << "" << true << false;
    QTest::newRow("2: automatic, installs on, restart needed")
        << autoOn + "m.stage = 4; m.restartRequired = true" << "m.state = 3" << "" << true << false;
    // With installs on, an update merely found passes in silence; with them off, the first row
    // expects the dialog for the same event.
    QTest::newRow("2: automatic, installs on, update found only")
        << autoOn + "m.updatesAvailable = true" << "m.state = 3" << "" << false << false;
    QTest::newRow("3: user's check with changes")
        << "m.initiator = 2; m.updatesAvailable = true; m.version = '7.1'; m.changelog = 'a'" << "m.state = 3" << ""
        << false << true;
    QTest::newRow("3: user's check without changes")
        << "m.initiator = 2; m.updatesAvailable = true; m.version = '7.1'" << "m.state = 3" << "" << false << false;
    // The user asked for this download, so once the file is checked the installation starts with
    // no dialog in between.
    QTest::newRow("4: user's download checked") << "m.initiator = 2; m.stage = 2" << "m.state = 3" << "install" << false
                                                << false;
    QTest::newRow("5: user's install, restart") << "m.initiator = 2; m.stage = 4; m.restartRequired = true"
                                                << "m.state = 3" << "restart" << false << false;
    // State 2 gives no reaction of its own: no call, and no dialog opened.
    QTest::newRow("failed: nothing") << "m.initiator = 2; m.stage = 1" << "m.state = 2" << "" << false << false;
}

void TstUpdatePanel::reactionRules()
{
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(QString, calls);
    QFETCH(bool, dialog);
    QFETCH(bool, whatsNew);
    // Kept because the automatic rows overwrite the setting, which lives on in the session after
    // the scripted manager is gone.
    const QString setting = eval("App.settings.app.value(18)").toString();
    script(before);
    // A separate step, so everything in before is already in place when the state changes and the
    // reaction sees the whole picture.
    script(change);
    // Many rows expect that nothing happens, and that cannot be polled for. The fixed wait gives a
    // late reaction time to show itself.
    QTest::qWait(100);
    // An empty list joins to an empty string, so "" in a row means that no call was made.
    QCOMPARE(eval("windowEvents.updateTools.updater.calls.join(',')").toString(), calls);
    QCOMPARE(eval("windowEvents.updateTools.showDialog").toBool(), dialog);
    // The place may hold no item yet; the double negation turns that into false, which counts as
    // not open.
    QCOMPARE(eval("!!windowEvents.updateTools.whatsNewDialogPlace.item && "
                  "windowEvents.updateTools.whatsNewDialogPlace.item.opened").toBool(),
             whatsNew);
    // init() and cleanup() close only the update dialog. Left open, this one would spoil the next
    // row, which expects it closed.
    eval("if (windowEvents.updateTools.whatsNewDialogPlace.item) windowEvents.updateTools.whatsNewDialogPlace.close()");
    eval(QString("App.settings.app.setValue(18, '%1')").arg(setting));
}

void TstUpdatePanel::whatsNewTakesEachLine()
{
    script("m.initiator = 2; m.updatesAvailable = true; m.version = '7.1'; m.changelog = 'Faster starts\\r\\nFewer bugs\\nNew icons'");
    eval("windowEvents.updateTools.whatsNew()");
    QTRY_VERIFY(eval("windowEvents.updateTools.whatsNewDialogPlace.item.opened").toBool());
    // Both kinds of line end give exactly one break: 'a\r\nb\nc' becomes a<br>b<br>c, with no
    // stray carriage return and no empty line.
    QCOMPARE(eval("windowEvents.updateTools.whatsNewDialogPlace.item.richText('7.1', 'a\\r\\nb\\nc')").toString(),
             QString("<b>What's new in 7.1</b><div style='margin-left:16px'>a<br>b<br>c</div>"));
    ShellSession::screenshot(m_session->window(), "update-whats-new");
    eval("windowEvents.updateTools.whatsNewDialogPlace.close()");
}

void TstUpdatePanel::cancelResetsAndLaterKeepsTheIndicator()
{
    // The values of the "downloading" row, which has a cancel button.
    script("m.initiator = 2; m.stage = 1; m.state = 1; m.progress = 30");
    eval("windowEvents.updateTools.openDialog()");
    QTRY_VERIFY(ShellSession::visibleItemBelow(panel(), "cancelButton"));
    QVERIFY(ShellSession::click(ShellSession::visibleItemBelow(panel(), "cancelButton")));
    // Cancel goes through reset(), not abort(), and it takes away the indicator as well as the
    // dialog.
    QTRY_COMPARE(eval("windowEvents.updateTools.updater.calls.join(',')").toString(), QString("reset"));
    QVERIFY(!eval("windowEvents.updateTools.showArrows").toBool());
    QVERIFY(!eval("windowEvents.updateTools.showDialog").toBool());

    // Emptying calls drops the earlier "reset", so the last check counts from here.
    // restartRequired is set after the state on purpose of the order: in row 5 of the reaction
    // rules it is there before the state changes, and that brings a restart call.
    script("m.calls = []; m.stage = 4; m.state = 3; m.restartRequired = true");
    eval("windowEvents.updateTools.openDialog()");
    QTRY_VERIFY(ShellSession::visibleItemBelow(panel(), "laterButton"));
    QVERIFY(ShellSession::click(ShellSession::visibleItemBelow(panel(), "laterButton")));
    QTRY_VERIFY(!eval("windowEvents.updateTools.showDialog").toBool());
    // This is where Later differs from Cancel: the dialog goes but the indicator stays, as the way
    // back to the relaunch.
    QVERIFY(eval("windowEvents.updateTools.showArrows").toBool());
    ShellSession::screenshot(m_session->window(), "update-indicator-after-later");
    // A click on the indicator shows the relaunch again.
    eval("windowEvents.updateTools.toggleDialog()");
    QTRY_COMPARE(eval("windowEvents.updateTools.updateDialogPlace.item.statusText").toString(),
                 "Relaunch " + eval("App.shortDisplayName").toString() + " to update");
    // Neither Later nor opening the dialog again asked the manager for anything.
    QCOMPARE(eval("windowEvents.updateTools.updater.calls.join(',')").toString(), QString());
}

// This main makes no application object, so initTestCase() begins without one.
QTEST_APPLESS_MAIN(TstUpdatePanel)
#include "tst_updatepanel.moc"
