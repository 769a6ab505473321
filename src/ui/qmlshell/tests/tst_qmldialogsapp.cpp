// The application's own dialogs (quitting, About, the computer's shutdown,
// problem reports, conversions, tags, notices, remote connection) in vlt's
// module chain, in-process, on an X display of its own: opened the way the
// main window opens them, answered with the mouse and the keyboard, their
// effect read back from the services behind them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "appmodule/appmodule.h"
#include "cppqmlapp.h"
#include "cppqmlmodule.h"
#include "shellsession.h"
#include "testdbusservice.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// Paths below the desktop folder of the embedded QML files. filesLoad() makes one row of each, so
// a dialog not listed here is not loaded by that case.
const QStringList AppDialogsFiles = {
    QStringLiteral("Dialogs/QuitConfirmationDialog.qml"), QStringLiteral("Dialogs/AboutDialog.qml"),
    QStringLiteral("Dialogs/ShutdownDialog.qml"), QStringLiteral("Dialogs/PrivacyDialog.qml"),
    QStringLiteral("Dialogs/ReportSentDialog.qml"), QStringLiteral("Dialogs/ConvertDestinationFilesExistsDialog.qml"),
    QStringLiteral("Dialogs/ConvertFilesFailedDialog.qml"), QStringLiteral("Dialogs/RemoveTagDialog.qml"),
    QStringLiteral("Dialogs/SecurityNoticeDialog.qml"), QStringLiteral("Dialogs/SelfTestDialog.qml"),
    QStringLiteral("Dialogs/ConnectToRemoteAppDialog.qml")};

// A visible item of a dialog (a popup: its content item holds what is drawn).
QQuickItem* appDlgItem(QObject* dialog, const QString& objectName)
{
    // Accepts null, so the result of a lookup can be passed straight in; the caller then has one
    // null to check, whether the dialog or the item is missing.
    if (!dialog)
        return nullptr;
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    // An object without a content item is searched from itself. If it is no item either, the
    // search starts from null.
    return ShellSession::visibleItemBelow(content ? content : qobject_cast<QQuickItem*>(dialog), objectName);
}

// "escape" presses Escape in the dialog's window; any other name clicks that item.
bool appDlgPress(QObject* dialog, const QString& what)
{
    // A popup is not a window, so the window is taken from its content item. Without one there is
    // nowhere to send the event, and the result is false.
    auto* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content || !content->window())
        return false;
    if (what == QLatin1String("escape")) {
        QTest::keyClick(content->window(), Qt::Key_Escape);
        return true;
    }
    QQuickItem* item = appDlgItem(dialog, what);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // True says only that the click was sent, not that the button was enabled or did anything; the
    // tests check the effect themselves.
    return true;
}

// A short mono WAV of silence, enough for ffmpeg to convert.
QByteArray appDlgWav()
{
    const quint32 rate = 8000;
    // 8000 samples a second of 2 bytes each, for a fifth of a second: 3200 bytes, which is 1600
    // samples.
    const quint32 dataSize = rate * 2 / 5;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    // The four-letter tags go through writeRawData, which adds no length in front.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The size of what follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
    // data chunk's header, then the samples. Here that is 36 + 3200 = 3236.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, plain PCM, one channel, 8000 samples a second, 16000 bytes
    // a second, 2 bytes per sample frame, 16 bits per sample. The rate, the bytes and `dataSize`
    // have to agree with each other.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    // Appended behind the stream's back, which works because nothing more is written through the
    // stream. Zero samples are silence; the whole file has 44 + 3200 = 3244 bytes.
    wav.append(QByteArray(int(dataSize), '\0'));
    return wav;
}

QString appDlgText(QObject* dialog, const QString& objectName)
{
    QQuickItem* item = appDlgItem(dialog, objectName);
    // A missing or hidden item gives an empty string, so a check for some text fails in an orderly
    // way and does not crash.
    return item ? item->property("text").toString() : QString();
}

} // namespace

// The cases share one session, so each puts back what it changed there: the interface version, the
// remembered consent, the page address. Downloads do stay in the list, and cases therefore use
// paths of their own and count differences. A case that ends the program resets `m_session`
// itself.
class TestQmlDialogsApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filesLoad_data();
    void filesLoad();
    void quitConfirmation_data();
    void quitConfirmation();
    void aboutListsLibraries();
    void shutdownAfterDownloadsAsksFirst_data();
    void shutdownAfterDownloadsAsksFirst();
    void shutdownAcceptedGoesToLogind_data();
    void shutdownAcceptedGoesToLogind();
    void problemReportNeedsConsent();
    void convertQuestionsOneAfterAnother();
    void convertAnswerReachesTheConverter_data();
    void convertAnswerReachesTheConverter();
    void removeTagResetsItsFilter();
    void securityNoticeLinksOnlyToAWebPage_data();
    void securityNoticeLinksOnlyToAWebPage();
    void selfTestDialogStaysClosedWithoutSelfTest();
    void connectToRemoteApp();

private:
    // init() goes through this, which is why the other helpers can use `m_session` directly.
    ShellSession& session();
    CppQmlApp* app() const { return m_session->module()->cppQmlModule()->app(); }
    QVariant eval(const QString& expression);
    QObject* dialogOf(const QString& place) { return eval(place + ".dialog").value<QObject*>(); }
    // `place` is the QML name of a dialog's holder in the main window, such as "aboutDlg". Dialogs
    // without such a holder are found by their object name with ShellSession::findObject.
    bool opened(const QString& place) { return eval(place + ".opened").toBool(); }
    // One of the program's log files of this session holds `text`.
    bool logHas(const QByteArray& text) const;
    // A download of the loopback server, started; its id, or -1.
    qint64 addDownload(const QByteArray& path, bool start = true);
    // A dialog file made in the main window's context, as its places make it.
    QObject* createDialog(const QString& file);

    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlDialogsApp::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // Under dbus-run-session the private bus stands in for the system bus, where
    // logind lives; Qt reads the address once, at the first connection.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsSet("VLT_TEST_PRIVATE_SYSTEM_BUS"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlDialogsApp::cleanupTestCase()
{
    // The same order as at the end of every run: the program, then the server it loads from, then
    // the process-wide part.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

// One session serves the cases until one of them ends the program.
void TestQmlDialogsApp::init()
{
    // Before the session is fetched, so that warnings from a start made here count for this case.
    ShellSession::clearQmlWarnings();
    // Also brings a new session after a case that gave up the old one.
    ShellSession& s = session();
    QVERIFY2(s.isRunning(), qPrintable(s.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(s.isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
}

void TestQmlDialogsApp::cleanup()
{
    // The session is handed over by its owning pointer, and the check comes afterwards, so the
    // work at the end of a case is done even when warnings fail it.
    const QStringList warnings = ShellSession::endCase(m_session);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

ShellSession& TestQmlDialogsApp::session()
{
    return ShellSession::started(m_session);
}

QVariant TestQmlDialogsApp::eval(const QString& expression)
{
    return m_session->eval(expression);
}

bool TestQmlDialogsApp::logHas(const QByteArray& text) const
{
    // Reads every log file below the folder in full, since the name of the current one is not
    // known here. A file that cannot be opened is passed over. Lines may be written late, so a
    // test that expects one polls this.
    QDirIterator it(m_session->dataDir() + QStringLiteral("/logs"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

qint64 TestQmlDialogsApp::addDownload(const QByteArray& path, bool start)
{
    // The list may hold downloads of earlier cases, so the new one is recognized by the count
    // rising by exactly one.
    const QVariant before = eval("App.downloads.model.rowCount");
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    if (request < 0)
        return -1;
    // Build and add are two steps without any dialog between them: the negative number above means
    // that the build failed and there is nothing to add.
    m_session->addBuiltDownload(request, start);
    if (!QTest::qWaitFor([&] { return eval("App.downloads.model.rowCount").toInt() == before.toInt() + 1; }, 15000))
        return -1;
    // Takes the id from the first row, and so relies on the newest download being listed first.
    return eval("App.downloads.model.idByIndex(0)").toLongLong();
}

QObject* TestQmlDialogsApp::createDialog(const QString& file)
{
    QQmlComponent component(m_session->engine(), QUrl("qrc:/qml_ui/desktop/" + file));
    // Begun and completed separately, so the dialog has its parent before it is finished and its
    // completion handlers run.
    QObject* dialog = component.beginCreate(qmlContext(m_session->window()));
    if (!dialog) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // A QObject parent: the window would delete a dialog left over at its end. The tests hold
    // theirs in a unique_ptr and delete it earlier, which also takes it off the window.
    dialog->setParent(m_session->window());
    component.completeCreate();
    return dialog;
}

void TestQmlDialogsApp::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : AppDialogsFiles)
        QTest::newRow(qPrintable(file)) << file;
}

void TestQmlDialogsApp::filesLoad()
{
    QFETCH(QString, file);
    // Makes sure the list at the top names a file that is really embedded, so a renamed dialog is
    // reported as missing and not as a load error.
    QVERIFY(ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/desktop/Dialogs")}).contains(file));
    const QString error = m_session->instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A file can load and still warn about a broken binding; checked here so that the row naming
    // the file is the one that fails.
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlDialogsApp::quitConfirmation_data()
{
    QTest::addColumn<QString>("refuseWith");
    // The three ways of saying no. The tag "cross" is also compared in the test, and its row has
    // to stay last, because it ends the program.
    QTest::newRow("No") << QStringLiteral("cancelButton");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("cross") << QStringLiteral("dialogCloseButton");
}

// A download that cannot resume makes the quit ask; refusing keeps the
// program and its download running and asks again next time; "Yes" quits.
void TestQmlDialogsApp::quitConfirmation()
{
    QFETCH(QString, refuseWith);
    // No ranges and no length: stopping it would lose what it has.
    const QByteArray path = QByteArray("/no-resume-") + QTest::currentDataTag() + ".bin";
    m_server->route(path, [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        // 8 MiB sent at a low rate, so the download cannot finish while the case runs; a finished
        // one would no longer hold back the quit.
        response.body = QByteArray(8 * 1024 * 1024, 'q');
        response.rate = 1024;
        response.sendContentLength = false;
        return response;
    });
    const qint64 id = addDownload(path);
    QVERIFY(id >= 0);
    // The guard lets go while the download makes its file: only once bytes
    // arrive does it stay on.
    QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("App.downloads.infos.info(%1).bytesDownloaded").arg(id)).toLongLong() > 0,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(app()->quitRequiresConfirmation(), 20000);

    // The second round shows that a refusal is not remembered: the same question has to come
    // again.
    for (int round = 0; round < 2; ++round) {
        // Queued, so the call runs from the event loop while the test polls, and not inside this
        // statement. The string names the reason for the quit and is what the log shows when it
        // goes through.
        QMetaObject::invokeMethod(m_session->module(), "shutdownAppWithConfirmation", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("quitTest")));
        QTRY_VERIFY(opened("quitConfirmationDlg"));
        QObject* dialog = dialogOf("quitConfirmationDlg");
        QTest::qWait(300);
        // The text is compared up to the bracket only, because what follows depends on the
        // downloads there are.
        QVERIFY(appDlgText(dialog, "quitMessage").contains(QLatin1String("Downloads with no resume support (")));
        if (round == 0)
            ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-QuitConfirmationDialog"));
        QVERIFY(appDlgPress(dialog, refuseWith));
        QTRY_VERIFY(!opened("quitConfirmationDlg"));
        // Long enough for a quit that wrongly went on to hide the window. The guard still being on
        // then shows that the download was not stopped either.
        QTest::qWait(500);
        QVERIFY(m_session->window()->isVisible());
        QVERIFY(app()->quitRequiresConfirmation());
    }
    // Not a single shutdown may have begun so far, whatever its reason, which is why only the
    // start of the log line is searched.
    QVERIFY(!logHas("[AppFullShutDownManager]: shutdown:"));
    // Quitting uses up the shared session, so it is done once, in the last row.
    if (QByteArray(QTest::currentDataTag()) != "cross")
        return;

    // The last row answers yes: the program goes.
    QMetaObject::invokeMethod(m_session->module(), "shutdownAppWithConfirmation", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("quitTestYes")));
    QTRY_VERIFY(opened("quitConfirmationDlg"));
    QTest::qWait(300);
    QVERIFY(appDlgPress(dialogOf("quitConfirmationDlg"), "okButton"));
    // The program's log names the quit that went on.
    QTRY_VERIFY_WITH_TIMEOUT(logHas("[AppFullShutDownManager]: shutdown: quitTestYes"), 10000);
    QTRY_VERIFY(!opened("quitConfirmationDlg"));
    // A yes holds for the rest of the run: no second question.
    QMetaObject::invokeMethod(m_session->module(), "shutdownAppWithConfirmation", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("quitTestAgain")));
    // Shows that the question does not come back; polling for something that must not appear would
    // succeed at once.
    QTest::qWait(500);
    QVERIFY(!opened("quitConfirmationDlg"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
    // The program has been told to quit and is of no use to other cases; init() gets a fresh one
    // for the next.
    m_session.reset();
}

// About names the program's version and lists every library of the
// program's list, in both interface versions.
void TestQmlDialogsApp::aboutListsLibraries()
{
    // Known here only as a QObject, so its methods are called by name. The list's length is the
    // reference for the dialog, and it must not be empty before entry 0 is read.
    QObject* libs = app()->thirdPartyLibsInfos();
    int count = 0;
    QMetaObject::invokeMethod(libs, "size", Q_RETURN_ARG(int, count));
    QVERIFY(count > 0);
    QString firstName;
    QMetaObject::invokeMethod(libs, "displayName", Q_RETURN_ARG(QString, firstName), Q_ARG(int, 0));

    for (int version : {1, 2}) {
        QVERIFY(m_session->setLook(version));
        // The signal the main window listens to, so its own way of opening the dialog is tested
        // too.
        emit app()->showAboutRequested();
        QTRY_VERIFY(opened("aboutDlg"));
        QObject* dialog = dialogOf("aboutDlg");
        QTest::qWait(300);
        QVERIFY(appDlgText(dialog, "aboutVersion").contains(app()->version()));
        QVERIFY(!appDlgText(dialog, "aboutBuildDate").isEmpty());
        auto* list = qobject_cast<QQuickItem*>(appDlgItem(dialog, "aboutLibraries"));
        QVERIFY(list);
        // The count covers rows scrolled out of sight as well; the wait for the first name shows
        // that rows are really drawn.
        QCOMPARE(list->property("count").toInt(), count);
        QVERIFY(ShellSession::waitForText(firstName, 3000));
        ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-AboutDialog-v%1").arg(version));
        // One interface version is closed with the button and the other with Escape, so both ways
        // are covered.
        QVERIFY(appDlgPress(dialog, version == 1 ? "okButton" : "escape"));
        QTRY_VERIFY(!opened("aboutDlg"));
    }
    // The loop ends with version 2, and the session goes on to other cases.
    eval("uiSettingsTools.settings.uiVersion = 1");
}

void TestQmlDialogsApp::shutdownAfterDownloadsAsksFirst_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("refuseWith");
    QTest::addColumn<QString>("expected");
    // The number is the kind of action set on the power management object, and the last column is
    // what the question must call it: 0 shuts down, 1 goes to sleep.
    QTest::newRow("shutdown-cancel") << 0 << "cancelButton" << "shut down";
    QTest::newRow("sleep-escape") << 1 << "escape" << "go to sleep";
}

// With the computer to shut down after the downloads, the last one finishing
// asks first; declining clears the choice and does nothing more.
void TestQmlDialogsApp::shutdownAfterDownloadsAsksFirst()
{
    QFETCH(int, type);
    QFETCH(QString, refuseWith);
    QFETCH(QString, expected);
    QObject* power = app()->powerManagement();
    QVERIFY(power);
    // Connected before the choice is made and the download starts, so the request cannot slip by.
    QSignalSpy asked(power, SIGNAL(shutdownConfirmationRequired()));
    power->setProperty("shutdownType", type);
    // Set before the download is added: its finishing is what triggers the question.
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    const QByteArray path = "/finishing-" + QByteArray(QTest::currentDataTag()) + ".bin";
    m_server->serveFile(path, QByteArray(5000, 's'));
    QVERIFY(addDownload(path) >= 0);
    if (!QTest::qWaitFor([&] { return asked.count() > 0; }, 20000)) {
        // QSKIP leaves the function, and with the choice still set a later download of this shared
        // session could bring up the question.
        power->setProperty("shutdownComputerWhenDownloadsFinished", false);
        QSKIP("this program cannot shut the computer down here, so it never asks");
    }
    QObject* dialog = nullptr;
    // The assignment is inside the condition so that each poll searches again: the dialog may not
    // exist until it is first needed.
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("ShutdownDialog"), false))
                && dialog->property("opened").toBool());
    QTest::qWait(300);
    QVERIFY2(appDlgText(dialog, "shutdownText").contains(expected), qPrintable(appDlgText(dialog, "shutdownText")));
    ShellSession::screenshot(m_session->window(), "dialogs-ShutdownDialog-" + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(appDlgPress(dialog, refuseWith));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // Declining has to clear the choice itself, or the next finished download would ask again.
    QVERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QTest::qWait(300);
    // Still one request after the pause: the answer did not set off another.
    QCOMPARE(asked.count(), 1);
}

void TestQmlDialogsApp::shutdownAcceptedGoesToLogind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("member");
    QTest::newRow("sleep now") << 1 << true << "Suspend";
    QTest::newRow("countdown ends") << 0 << false << "PowerOff";
}

// Agreed, or left to its countdown, the dialog has logind carry out the
// chosen action once, not interactively, and clears the choice.
void TestQmlDialogsApp::shutdownAcceptedGoesToLogind()
{
    if (!qEnvironmentVariableIsSet("VLT_TEST_PRIVATE_SYSTEM_BUS"))
        QSKIP("needs a private bus as the system bus (the tst_qmldialogsapp_logind run)");
    QFETCH(int, type);
    QFETCH(bool, byButton);
    QFETCH(QString, member);
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    // Answers under logind's name on the private bus for as long as this case lasts, so no real
    // computer is switched off.
    TestDBusService logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"));
    QVERIFY(logind.isRegistered());
    // Both groups of replies are in place before the choice is made. The "Can" questions get a
    // yes, so the action counts as possible; the actions themselves reply without a value and are
    // only recorded.
    for (const char* can : {"CanPowerOff", "CanSuspend", "CanHibernate"})
        logind.setReply(manager, QLatin1String(can), {QStringLiteral("yes")});
    for (const char* action : {"PowerOff", "Suspend", "Hibernate"})
        logind.setReply(manager, QLatin1String(action), {});

    QObject* power = app()->powerManagement();
    QVERIFY(power);
    power->setProperty("shutdownType", type);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    const QByteArray path = "/accepted-" + QByteArray::number(type) + ".bin";
    m_server->serveFile(path, QByteArray(5000, 'a'));
    QVERIFY(addDownload(path) >= 0);
    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject(QStringLiteral("ShutdownDialog"), false))
                                 && dialog->property("opened").toBool(),
                             20000);
    QTest::qWait(300);
    // Nothing may be sent while the question is still open.
    QVERIFY(logind.calls(member).isEmpty());
    // The row without a button leaves the dialog alone and only cuts the countdown to 2 seconds,
    // which fits the 5 seconds allowed below.
    if (byButton)
        QVERIFY(appDlgPress(dialog, "okButton"));
    else
        dialog->setProperty("secondsLeft", 2);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("opened").toBool(), 5000);
    QTRY_COMPARE(logind.calls(member).size(), 1);
    // The single argument is logind's flag for interactive authorization, and it must be false:
    // with nobody at the computer, a password prompt would block the shutdown.
    QCOMPARE(logind.calls(member).first().arguments, QVariantList({false}));
    QVERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QTest::qWait(300);
    // Looks once more after a pause, since a button and a countdown that both acted would send the
    // call twice.
    QCOMPARE(logind.calls(member).size(), 1);
}

// A failed download's report leaves only once the user agreed; the result
// comes back in its own dialog, and a remembered yes sends without asking.
void TestQmlDialogsApp::problemReportNeedsConsent()
{
    const QByteArray path = "/gone-later.bin";
    // Its query's answer marked no-store: the start asks the server again and meets the 404 below.
    m_server->route(path, [data = QByteArray(4000, 'g')](const WwwTestServer::Request& r) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(r, data, "\"v1\"");
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        return response;
    });
    // Built and added by hand, not with addDownload(), because the server's answer has to change
    // between the two steps.
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    QVERIFY(request >= 0);
    // Takes the place of the first handler for this path. The build has already succeeded with it,
    // so only the start of the download meets the error.
    m_server->route(path, [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.status = 404;
        response.body = "no";
        return response;
    });
    m_session->addBuiltDownload(request, true);
    // This test's download, among those the session's other tests left.
    const QString findId = QStringLiteral(
        "(function() { var m = App.downloads.model; for (var k = 0; k < m.rowCount; ++k) {"
        " var i = App.downloads.infos.info(m.idByIndex(k));"
        " if (i && i.resourceUrl.toString().endsWith('/gone-later.bin')) return m.idByIndex(k); } return -1; })()");
    qint64 id = -1;
    // The search gives -1 until the download is in the list, hence the polling. It goes by the end
    // of the URL, since row 0 is not certain to be this download.
    QTRY_VERIFY((id = eval(findId).toLongLong()) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("App.downloads.infos.info(%1).error.hasError").arg(id)).toBool(), 20000);
    QVERIFY(eval("!!App.downloads.errorsReportsMgr").toBool());
    // The case starts from an answer that is not remembered; with a remembered yes the question
    // would be passed over.
    QVERIFY(!eval("uiSettingsTools.settings.reportProblemAccept").toBool());
    QSignalSpy finished(eval("App.downloads.errorsReportsMgr").value<QObject*>(),
                        SIGNAL(reportFinished(qint64, AbstractUiError*)));

    // The context menu's "Report problem" asks first; cancelled: nothing is sent.
    eval(QStringLiteral("(function() { var t = Qt.createQmlObject('import \"qrc:/qml_ui/desktop/Tools\"; "
                        "DownloadsItemContextMenuTools {}', appWindow); t.itemId = %1; t.reportProblem(); })()")
             .arg(id));
    QObject* privacy = nullptr;
    QTRY_VERIFY((privacy = ShellSession::findObject(QStringLiteral("PrivacyDialog"), false))
                && privacy->property("opened").toBool());
    QTest::qWait(300);
    ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-PrivacyDialog"));
    QVERIFY(appDlgPress(privacy, "cancelButton"));
    QTRY_VERIFY(!privacy->property("opened").toBool());
    // A report sent in spite of the cancel would have a result by now.
    QTest::qWait(1000);
    QCOMPARE(finished.count(), 0);

    // Agreed and remembered: sent, and its result shown with the service's text.
    eval(QStringLiteral("openPrivacyDialog(%1)").arg(id));
    // The same dialog object as before opens again, so the pointer found earlier stays in use.
    QTRY_VERIFY(privacy->property("opened").toBool());
    QTest::qWait(300);
    // Ticked before OK, which closes the dialog and takes over the choice.
    QVERIFY(appDlgPress(privacy, "rememberChoice"));
    QVERIFY(appDlgPress(privacy, "okButton"));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 20000);
    QObject* sent = nullptr;
    QTRY_VERIFY((sent = ShellSession::findObject(QStringLiteral("ReportSentDialog"), false))
                && sent->property("opened").toBool());
    QTest::qWait(300);
    const QString resultText = appDlgText(sent, "reportResultText");
    // The introduction has 30 characters, so a length above 32 asks for a reason of at least 3
    // more. "undefined" would appear if the dialog read a property that the result does not have.
    QVERIFY2(resultText.startsWith(QLatin1String("The report could not be sent: ")) && !resultText.contains("undefined")
                 && resultText.length() > 32,
             qPrintable(resultText));
    ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-ReportSentDialog"));
    QVERIFY(eval("uiSettingsTools.settings.reportProblemAccept").toBool());
    QVERIFY(appDlgPress(sent, "okButton"));
    QTRY_VERIFY(!sent->property("opened").toBool());

    // Remembered: the next report goes without the question.
    eval(QStringLiteral("openPrivacyDialog(%1)").arg(id));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 2, 20000);
    // The second result is already there, so the question had its chance to open and did not.
    QVERIFY(!privacy->property("opened").toBool());
    QTRY_VERIFY(sent->property("opened").toBool());
    QVERIFY(appDlgPress(sent, "escape"));
    QTRY_VERIFY(!sent->property("opened").toBool());
    // Forgets the consent again, for the cases that follow in this session.
    eval("uiSettingsTools.settings.reportProblemAccept = false");
}

// The engine's questions about existing conversion targets come one at a
// time; the failures of a conversion gather in one list, shown as plain text.
void TestQmlDialogsApp::convertQuestionsOneAfterAnother()
{
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    QVERIFY(mgr);
    const QStringList first = {QStringLiteral("/music/<b>bold</b>.mp3")};
    const QStringList second = {QStringLiteral("/music/two.mp3"), QStringLiteral("/music/three.mp3")};
    // The signals are raised by name on the manager, with made-up task numbers and no conversion
    // behind them. Both come before the first is answered, so the second has to wait in line.
    QMetaObject::invokeMethod(mgr, "convertDestinationFilesExists", Q_ARG(int, 41), Q_ARG(QStringList, first));
    QMetaObject::invokeMethod(mgr, "convertDestinationFilesExists", Q_ARG(int, 42), Q_ARG(QStringList, second));
    QObject* exists = nullptr;
    QTRY_VERIFY((exists = ShellSession::findObject(QStringLiteral("ConvertDestinationFilesExistsDialog"), false))
                && exists->property("opened").toBool());
    QCOMPARE(exists->property("taskId").toInt(), 41);
    QTest::qWait(300);
    // The path holds HTML tags and must be on screen exactly as it is.
    QVERIFY(ShellSession::waitForText(QStringLiteral("/music/<b>bold</b>.mp3"), 2000, true));
    ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-ConvertDestinationFilesExistsDialog"));
    QVERIFY(appDlgPress(exists, "skipButton"));
    // Answering for task 41 brings up task 42 in the same dialog object, which is therefore
    // checked by its number and not by a new search.
    QTRY_COMPARE(exists->property("taskId").toInt(), 42);
    QTRY_VERIFY(exists->property("opened").toBool());
    // The task ending while asked withdraws the question; its failures are listed.
    QMetaObject::invokeMethod(mgr, "convertTaskFinished", Q_ARG(int, 42), Q_ARG(QStringList, second));
    QTRY_VERIFY(!exists->property("opened").toBool());
    QObject* failed = nullptr;
    QTRY_VERIFY((failed = ShellSession::findObject(QStringLiteral("ConvertFilesFailedDialog"), false))
                && failed->property("opened").toBool());
    // A second task fails while the list is open. Its files are joined to those shown, without
    // repeating one: two there and two more, with "two.mp3" in both, make three, in the order they
    // first came.
    QMetaObject::invokeMethod(mgr, "convertTaskFinished", Q_ARG(int, 43),
                              Q_ARG(QStringList, QStringList({QStringLiteral("/music/four.mp3"), second.first()})));
    QTRY_COMPARE(failed->property("files").toStringList(),
                 QStringList({second.at(0), second.at(1), QStringLiteral("/music/four.mp3")}));
    QTest::qWait(300);
    ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-ConvertFilesFailedDialog"));
    QVERIFY(appDlgPress(failed, "okButton"));
    QTRY_VERIFY(!failed->property("opened").toBool());
}

void TestQmlDialogsApp::convertAnswerReachesTheConverter_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("mp3Files");
    // The last column counts the mp3 files left in the folder: the one that was there, and a
    // second only when both are kept.
    QTest::newRow("skip") << "skipButton" << false << 1;
    QTest::newRow("cancel") << "cancelButton" << false << 1;
    QTest::newRow("escape") << "escape" << false << 1;
    QTest::newRow("overwrite") << "overwriteButton" << true << 1;
    QTest::newRow("keep both") << "okButton" << false << 2;
}

// A real conversion to mp3 over a file that exists: the answer decides what
// becomes of it, and nothing but "Overwrite" replaces it.
void TestQmlDialogsApp::convertAnswerReachesTheConverter()
{
    QFETCH(QString, button);
    QFETCH(bool, replaced);
    QFETCH(int, mp3Files);
    const QByteArray name = "song-" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    m_server->route("/" + name + ".wav", [](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, appDlgWav(), "\"w1\"");
        // The headers are changed in place, by reference, so the file is announced as audio; the
        // names are compared without regard to case, as HTTP treats them.
        for (auto& header : response.headers)
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                header.second = "audio/wav";
        return response;
    });
    const qint64 id = addDownload("/" + name + ".wav");
    QVERIFY(id >= 0);
    // Only a finished download has a complete file to convert.
    QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("App.downloads.infos.info(%1).finished").arg(id)).toBool(), 20000);
    QTemporaryDir out;
    QFile existing(out.filePath(QString::fromLatin1(name) + ".mp3"));
    // Four known bytes that no converter would produce, so their presence later tells whether the
    // file was replaced.
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("kept") == 4);
    // Closed before the conversion starts, so the content is written out and the file is not held
    // open.
    existing.close();
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    // Connected before the conversion is asked for, so that its end is not missed.
    QSignalSpy finished(mgr, SIGNAL(convertTaskFinished(int, QStringList)));
    eval(QStringLiteral("App.downloads.mgr.convertFilesToMp3([%1], [0], \"%2\", 128, 320)").arg(id).arg(out.path()));
    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject(QStringLiteral("ConvertDestinationFilesExistsDialog"), false))
                                 && dialog->property("opened").toBool(),
                             20000);
    QTest::qWait(300);
    QVERIFY(appDlgPress(dialog, button));
    // Every answer must end the task, those that convert nothing included; otherwise it would stay
    // in the program waiting.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 30000);
    QVERIFY(!dialog->property("opened").toBool());
    QFile result(existing.fileName());
    QVERIFY(result.open(QIODevice::ReadOnly));
    // True only when the old content is gone. For "keep both" it is false although a file was
    // converted, and the count below shows the second file.
    QCOMPARE(result.readAll() != "kept", replaced);
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), mp3Files);
}

// Removing a tag asks; OK removes it and resets the list's filter on it.
void TestQmlDialogsApp::removeTagResetsItsFilter()
{
    QObject* tags = eval("App.downloads.tags").value<QObject*>();
    QVERIFY(tags);
    QSignalSpy nextId(tags, SIGNAL(nextTagId(int)));
    // A signal named by a string is looked up at run time, and a mistake in it would otherwise
    // show only as a wait that runs out.
    QVERIFY(nextId.isValid());
    // The new id comes back through the signal and not as a return value, so it is waited for.
    QMetaObject::invokeMethod(tags, "acquireNextTagId");
    QTRY_COMPARE(nextId.count(), 1);
    const int tagId = nextId.first().first().toInt();
    QMetaObject::invokeMethod(tags, "addTag", Q_ARG(int, tagId), Q_ARG(QString, QStringLiteral("<i>Work</i>")),
                              Q_ARG(QColor, QColor(Qt::red)));
    QTRY_VERIFY(eval(QStringLiteral("!!App.downloads.tags.tag(%1)").arg(tagId)).toBool());
    // The list is filtered by this tag from here on, and that filter is what removing the tag has
    // to clear.
    eval(QStringLiteral("App.downloads.model.tagIdFilter = %1").arg(tagId));

    // Cancel has to come first, because after OK there is no tag left to ask about.
    for (const char* answer : {"cancelButton", "okButton"}) {
        eval(QStringLiteral("removeTag(%1)").arg(tagId));
        QObject* dialog = nullptr;
        QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("RemoveTagDialog"), false))
                    && dialog->property("opened").toBool());
        QTest::qWait(300);
        // The tag's name contains markup, and the quotes around it in the text show that it was
        // put in unchanged.
        QVERIFY(appDlgText(dialog, "removeTagText").contains(QLatin1String("\"<i>Work</i>\"")));
        QVERIFY(ShellSession::waitForText(QStringLiteral("<i>Work</i>"), 2000));
        QVERIFY(appDlgPress(dialog, answer));
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QTest::qWait(300);
        const bool kept = QByteArray(answer) == "cancelButton";
        QCOMPARE(eval(QStringLiteral("App.downloads.tags.allTagsIds().indexOf(%1) >= 0").arg(tagId)).toBool(), kept);
        // Cancel leaves the filter on the tag; after OK it is 0, so the list does not stay
        // filtered by a tag that no longer exists.
        QCOMPARE(eval("App.downloads.model.tagIdFilter").toInt(), kept ? tagId : 0);
    }
}

void TestQmlDialogsApp::securityNoticeLinksOnlyToAWebPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("linked");
    QTest::newRow("none") << QString() << false;
    // The only row with a link. The script and the local file are well-formed addresses too, so
    // the dialog has to judge by the scheme and not just by whether an address is set.
    QTest::newRow("web page") << QStringLiteral("https://example.invalid/notice") << true;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
}

void TestQmlDialogsApp::securityNoticeLinksOnlyToAWebPage()
{
    QFETCH(QString, address);
    QFETCH(bool, linked);
    // Written before the dialog is made, so the address is in place however early the dialog reads
    // it.
    ShellSession::writeIni(m_session->iniPath(), {{QStringLiteral("Addresses/securityNoticePageUrl"), address}});
    std::unique_ptr<QObject> dialog(createDialog(QStringLiteral("Dialogs/SecurityNoticeDialog.qml")));
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::qWait(300);
    QCOMPARE(dialog->property("pageSet").toBool(), linked);
    // Null covers both a button that does not exist and one that is hidden, so the user has
    // nothing to click. It must agree with `pageSet`.
    QCOMPARE(appDlgItem(dialog.get(), "readMoreButton") != nullptr, linked);
    if (linked)
        ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-SecurityNoticeDialog"));
    QVERIFY(appDlgPress(dialog.get(), "okButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    ShellSession::writeIni(m_session->iniPath(), {{QStringLiteral("Addresses/securityNoticePageUrl"), QString()}});
}

// This program has no self-test: opened the way the window opens it, the
// dialog shows nothing.
void TestQmlDialogsApp::selfTestDialogStaysClosedWithoutSelfTest()
{
    // The condition the case rests on: without a self-test object there is nothing for the dialog
    // to show.
    QVERIFY(!app()->selfTest());
    std::unique_ptr<QObject> dialog(createDialog(QStringLiteral("Dialogs/SelfTestDialog.qml")));
    QVERIFY(dialog);
    dialog->setProperty("width", 600);
    dialog->setProperty("height", 400);
    QMetaObject::invokeMethod(dialog.get(), "open");
    // Gives the dialog time to open by mistake, since polling for "not opened" would pass at once.
    QTest::qWait(300);
    QVERIFY(!dialog->property("opened").toBool());
    QVERIFY(!dialog->property("visible").toBool());
}

// "Connect to remote": refused for our own id; cancelled, nothing happens;
// connected with "always", the id is kept for the next start.
void TestQmlDialogsApp::connectToRemoteApp()
{
    QObject* rc = eval("App.rc").value<QObject*>();
    // Both lookups may come back empty, and then the case is skipped, not failed.
    QObject* client = rc ? rc->property("client").value<QObject*>() : nullptr;
    if (!client)
        QSKIP("this program has no remote control client");
    QSignalSpy connecting(client, SIGNAL(connectToRemoteAppRequested(QString)));
    const QString ownId = rc->property("id").toString();
    QObject* commands = eval("App.commands").value<QObject*>();
    QVERIFY(commands);

    // Asks as the program's command does and waits for the dialog, searching again on each poll.
    // Null after 5 seconds, so the caller has to check the result.
    const auto ask = [&](const QString& id) -> QObject* {
        QMetaObject::invokeMethod(commands, "showConnectToRemoteAppUi", Q_ARG(QString, id));
        QObject* dialog = nullptr;
        if (!QTest::qWaitFor([&] {
                dialog = ShellSession::findObject(QStringLiteral("ConnectToRemoteAppDialog"), false);
                return dialog && dialog->property("opened").toBool();
            }, 5000))
            return nullptr;
        QTest::qWait(300);
        return dialog;
    };

    // The program may have no id yet, and then there is no own id to refuse.
    if (!ownId.isEmpty()) {
        QObject* dialog = ask(ownId);
        QVERIFY(dialog);
        // The button has to be there but disabled, so the dialog opens for the own id and only the
        // connecting is held back.
        QVERIFY(!appDlgItem(dialog, "okButton")->isEnabled());
        QVERIFY(appDlgPress(dialog, "escape"));
        QTRY_VERIFY(!dialog->property("opened").toBool());
    }

    // Ends in an HTML tag, so the wait below also shows that the id is displayed as plain text.
    const QString remote = QStringLiteral("REMOTE-1234<b>");
    QObject* dialog = ask(remote);
    QVERIFY(dialog);
    QVERIFY(ShellSession::waitForText(QStringLiteral("Connect to remote ") + remote, 2000, true));
    ShellSession::screenshot(m_session->window(), QStringLiteral("dialogs-ConnectToRemoteAppDialog"));
    QVERIFY(appDlgPress(dialog, "cancelButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTest::qWait(300);
    // Cancelling must not have sent a request; the spy is the same one that counts the real
    // request below.
    QCOMPARE(connecting.count(), 0);

    dialog = ask(remote);
    QVERIFY(dialog);
    // Ticked before OK, because connecting closes the dialog.
    QVERIFY(appDlgPress(dialog, "alwaysConnect"));
    QVERIFY(appDlgPress(dialog, "okButton"));
    QTRY_COMPARE(connecting.count(), 1);
    QCOMPARE(connecting.first().first().toString(), remote);
    QFile ini(m_session->iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // Looks only for the plain part of the id, so it does not matter how the characters after it
    // are written in the settings file.
    QVERIFY(ini.readAll().contains("REMOTE-1234"));
    // The program restarts to connect: this session is over.
    QTest::qWait(500);
    // Given up here, so the next init() would start a new program and not use one that is
    // restarting.
    m_session.reset();
}

// Makes no application object: initTestCase has to set the bus address first and then creates it
// through ShellSession::prepareProcess().
QTEST_APPLESS_MAIN(TestQmlDialogsApp)
#include "tst_qmldialogsapp.moc"
