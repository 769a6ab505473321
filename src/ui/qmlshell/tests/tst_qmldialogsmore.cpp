// The smaller dialogs of the window: conversions to mp3 and mp4, the virus
// check without an antivirus, media ready to play, the notification sounds,
// and those of services this build does not have. Each runs in vlt's module
// chain, in-process, on an X display of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "notifications/appnotificationevent.h"
#include "shellsession.h"
#include "shelltestmedia.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// Paths are relative to qrc:/qml_ui/desktop/, the prefix createDialog() adds. Each entry becomes
// one row of filesLoad(), which also looks it up among the files built into the resources, so a
// renamed or dropped file fails there by name.
const QStringList MoreDialogsFiles = {
    QStringLiteral("Dialogs/Mp3ConverterDialog.qml"), QStringLiteral("Dialogs/Mp4ConverterDialog.qml"),
    QStringLiteral("Dialogs/AntivirusSettingsDialog.qml"), QStringLiteral("Dialogs/MediaFileReadyToPlayDialog.qml"),
    QStringLiteral("Dialogs/CustomizeSoundsDialog.qml"), QStringLiteral("Dialogs/SubmitBugReportDialog.qml"),
    QStringLiteral("Dialogs/WhatsNewDialog.qml"), QStringLiteral("Dialogs/UpdateDialog.qml"),
    QStringLiteral("Dialogs/PluginBannerDialog.qml"), QStringLiteral("Dialogs/CreatePortableDialog.qml")};

// Searches below the dialog's contentItem, and below the dialog itself only when it has none and
// is an item. Only a visible item counts, so the cases use a non-null result as proof that
// something, such as an error line, is on show. A null dialog gives null.
QQuickItem* moreDlgItem(QObject* dialog, const QString& objectName)
{
    if (!dialog)
        return nullptr;
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    return ShellSession::visibleItemBelow(content ? content : qobject_cast<QQuickItem*>(dialog), objectName);
}

bool moreDlgClick(QObject* dialog, const QString& objectName)
{
    return ShellSession::click(moreDlgItem(dialog, objectName));
}

// Half a second of a tone in an mp3, made by ffmpeg: mp4 takes its streams as they are.
QByteArray moreDlgMp3()
{
    // The folder and the mp3 go when this object is destroyed, so the bytes are read into memory
    // before returning. The QFile below is declared later and therefore closes first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=0.5"), path});
    // False when ffmpeg cannot be started or needs more than 20 seconds. The exit code is not
    // looked at: a run that wrote no file fails at the open below. Either way the result is empty,
    // which the caller has to check.
    if (!ffmpeg.waitForFinished(20000))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The cases work on one session pointer: init() obtains a running session through it, cleanup()
// hands it to endCase(). The private helpers use m_session directly, so they may be called only
// once init() has passed.
class TestQmlDialogsMore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filesLoad_data();
    void filesLoad();
    void converterMakesTheFile_data();
    void converterMakesTheFile();
    void converterRefusesARelativeFolder();
    void antivirusDialogOpensItsSettings();
    void readyToPlayShowsOneAfterAnother();
    void customSoundsReachTheManager();
    void absentServiceKeepsItClosed_data();
    void absentServiceKeepsItClosed();
    void looks();

private:
    ShellSession& session();
    QVariant eval(const QString& expression);
    qint64 addFinishedDownload(const QByteArray& path, const QByteArray& body);
    QObject* createDialog(const QString& file);

    // Handed to the ShellSession helpers as the pointer itself, so they can replace the session;
    // keep no reference to the old one across cases.
    std::unique_ptr<ShellSession> m_session;
    // Lives from initTestCase() to cleanupTestCase(), longer than the session, whose downloads
    // come from it.
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlDialogsMore::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlDialogsMore::cleanupTestCase()
{
    // The session goes before the server its downloads point at, and both go before the
    // process-wide teardown.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlDialogsMore::init()
{
    // Cleared before the session is asked for: warnings left from earlier do not count against
    // this case, while those raised during a start do.
    ShellSession::clearQmlWarnings();
    ShellSession& s = session();
    QVERIFY2(s.isRunning(), qPrintable(s.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(s.isUiReady(), 20000);
    // Every case begins on the downloads page. A case that leaves another page on the stack would
    // make the next one fail here.
    QTRY_VERIFY(m_session->showsDownloadsPage());
}

void TestQmlDialogsMore::cleanup()
{
    // The case is ended before the check, so a warning cannot keep the session from being handed
    // back. Checking here also catches a broken binding that no assertion noticed.
    const QStringList warnings = ShellSession::endCase(m_session);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

ShellSession& TestQmlDialogsMore::session()
{
    return ShellSession::started(m_session);
}

QVariant TestQmlDialogsMore::eval(const QString& expression)
{
    return m_session->eval(expression);
}

qint64 TestQmlDialogsMore::addFinishedDownload(const QByteArray& path, const QByteArray& body)
{
    // The content type follows the ending: "/tone-mp4.mp3" is served as audio/mpeg, any other path
    // as audio/wav. Callers treat a negative id as failure.
    return shellTestAddFinishedDownload(*m_session, *m_server, path, body,
                                        path.endsWith(".mp3") ? "audio/mpeg" : "audio/wav");
}

QObject* TestQmlDialogsMore::createDialog(const QString& file)
{
    QQmlComponent component(m_session->engine(), QUrl("qrc:/qml_ui/desktop/" + file));
    // Creation is split in two so that the parent is set before completion handlers run; a popup
    // looks for its window through its parent at that point. The window's context lets the dialog
    // resolve the same names, such as App, as it does in the program.
    QObject* dialog = component.beginCreate(qmlContext(m_session->window()));
    if (!dialog) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // The window owns the dialog from here on, so a case that stops at a failed check does not
    // leak it. Deleting it earlier is fine too, since a QObject takes itself off its parent's
    // list.
    dialog->setParent(m_session->window());
    component.completeCreate();
    return dialog;
}

void TestQmlDialogsMore::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : MoreDialogsFiles)
        QTest::newRow(qPrintable(file)) << file;
}

void TestQmlDialogsMore::filesLoad()
{
    QFETCH(QString, file);
    QVERIFY(ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/desktop/Dialogs")}).contains(file));
    // Returns the error text, empty on success. Warnings are checked separately because a file can
    // be created without error and still have a binding that fails.
    const QString error = m_session->instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlDialogsMore::converterMakesTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("constant");
    // The last column matters only to the mp3 rows; the mp4 dialog is given no bitrate.
    QTest::newRow("mp3 constant") << "Dialogs/Mp3ConverterDialog.qml" << "mp3" << true;
    QTest::newRow("mp3 range") << "Dialogs/Mp3ConverterDialog.qml" << "mp3" << false;
    QTest::newRow("mp4") << "Dialogs/Mp4ConverterDialog.qml" << "mp4" << false;
}

// A real conversion by ffmpeg into the folder typed in; the folder and the
// bitrate choice are kept for the next open.
void TestQmlDialogsMore::converterMakesTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, suffix);
    QFETCH(bool, constant);
    // The row's tag keeps the rows apart on the server and on disk, with no space in the address.
    // "mp3 range" becomes "/tone-mp3-range.wav" and should end as tone-mp3-range.mp3.
    const QByteArray name = "tone-" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    const bool toMp4 = suffix == QLatin1String("mp4");
    const QByteArray source = toMp4 ? moreDlgMp3() : shellTestToneWav();
    QVERIFY(!source.isEmpty());
    const qint64 id = addFinishedDownload("/" + name + (toMp4 ? ".mp3" : ".wav"), source);
    QVERIFY(id >= 0);
    QTemporaryDir out;
    QObject* dialog = createDialog(file);
    QVERIFY(dialog);
    // Functions written in QML without types take QVariant arguments, so each list is wrapped in
    // one; a bare QVariantList would not match the signature.
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariantList{id}), Q_ARG(QVariant, QVariantList{0}));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* folder = moreDlgItem(dialog, "folderField");
    QVERIFY(folder);
    // Typed with a slash at the end, while the setting compared below must hold the folder without
    // it: "/tmp/x/" is kept as "/tmp/x".
    folder->setProperty("text", out.path() + "/");
    if (suffix == QLatin1String("mp3")) {
        QQuickItem* box = moreDlgItem(dialog, "constantBitrate");
        QVERIFY(box);
        box->setProperty("checked", constant);
        QQuickItem* bitrate = moreDlgItem(dialog, "bitrate");
        QVERIFY(bitrate);
        // The same index stands for a different value in each mode: 160 with a constant bitrate,
        // the range 140 to 185 without. Both are checked in the settings below.
        bitrate->setProperty("currentIndex", 1);
    }
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    // Set up before OK is pressed, so that even a very quick conversion is counted. The signal is
    // named as a string because the manager is known here only as a QObject.
    QSignalSpy finished(mgr, SIGNAL(convertTaskFinished(int, QStringList)));
    QTest::qWait(300);
    QVERIFY(moreDlgClick(dialog, "okButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // The dialog closes without waiting for the conversion, hence the separate and longer wait for
    // the signal. Its second argument has to be an empty list; anything in it becomes the failure
    // text.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 30000);
    QVERIFY2(finished.first().at(1).toStringList().isEmpty(), qPrintable(finished.first().at(1).toStringList().join(',')));
    const QString made = out.filePath(QString::fromLatin1(name) + "." + suffix);
    QVERIFY2(QFileInfo(made).size() > 0, qPrintable(QDir(out.path()).entryList(QDir::Files).join(',')));
    // Gives mp3ConverterDestinationDir or mp4ConverterDestinationDir: each converter remembers its
    // own folder.
    const QString kept = QStringLiteral("uiSettingsTools.settings.%1ConverterDestinationDir").arg(suffix);
    QCOMPARE(eval(kept).toString(), out.path());
    if (suffix == QLatin1String("mp3")) {
        QCOMPARE(eval("uiSettingsTools.settings.mp3ConverterConstantBitrateEnabled").toBool(), constant);
        if (constant)
            QCOMPARE(eval("uiSettingsTools.settings.mp3ConverterConstantBitrate").toInt(), 160);
        else
            QCOMPARE(eval("[uiSettingsTools.settings.mp3ConverterVariableMinBitrate, "
                          "uiSettingsTools.settings.mp3ConverterVariableMaxBitrate].join()").toString(),
                     QStringLiteral("140,185"));
        // Opened again, it shows what was chosen.
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariantList{id}), Q_ARG(QVariant, QVariantList{0}));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(moreDlgItem(dialog, "constantBitrate")->property("checked").toBool(), constant);
        QCOMPARE(moreDlgItem(dialog, "bitrate")->property("currentIndex").toInt(), 1);
        QMetaObject::invokeMethod(dialog, "close");
    }
    delete dialog;
}

// A relative folder would land the files wherever the program runs from.
void TestQmlDialogsMore::converterRefusesARelativeFolder()
{
    const qint64 id = addFinishedDownload("/relative.wav", shellTestToneWav());
    QVERIFY(id >= 0);
    QObject* dialog = createDialog(QStringLiteral("Dialogs/Mp4ConverterDialog.qml"));
    QVERIFY(dialog);
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    QSignalSpy finished(mgr, SIGNAL(convertTaskFinished(int, QStringList)));
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariantList{id}), Q_ARG(QVariant, QVariantList{}));
    QTRY_VERIFY(dialog->property("opened").toBool());
    moreDlgItem(dialog, "folderField")->setProperty("text", "out/here");
    QTest::qWait(200);
    QVERIFY(moreDlgItem(dialog, "folderError"));
    QVERIFY(!moreDlgItem(dialog, "okButton")->isEnabled());
    // A disabled button stops only the mouse. Return goes to the window as a key press, and must
    // not get round the check either.
    QTest::keyClick(moreDlgItem(dialog, "folderField")->window(), Qt::Key_Return);
    // A fixed wait, because the checks below expect nothing to happen: a polling check would pass
    // at once, before a wrongly started conversion could show up.
    QTest::qWait(500);
    QVERIFY(dialog->property("opened").toBool());
    QCOMPARE(finished.count(), 0);
    QMetaObject::invokeMethod(dialog, "close");
    delete dialog;
}

// Its button leads to the settings page, opened at the antivirus block.
void TestQmlDialogsMore::antivirusDialogOpensItsSettings()
{
    QObject* dialog = createDialog(QStringLiteral("Dialogs/AntivirusSettingsDialog.qml"));
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(ShellSession::waitForText(QStringLiteral("No antivirus program is configured"), 3000));
    QTest::qWait(300);
    QVERIFY(moreDlgClick(dialog, "okButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_COMPARE(eval("stackView.currentItem.pageName").toString(), QStringLiteral("SettingsPage"));
    QVERIFY(eval("stackView.currentItem.forceAntivirusBlock").toBool());
    // Takes the settings page off again, since init() of the next case expects the downloads page.
    // The page change is polled for, not assumed to be immediate.
    eval("stackView.pop()");
    QTRY_VERIFY(eval("stackView.currentItem.pageName !== \"SettingsPage\"").toBool());
    delete dialog;
}

// Each notice of the engine is shown in turn, its file name as plain text.
void TestQmlDialogsMore::readyToPlayShowsOneAfterAnother()
{
    // The name holds a literal "&amp;". Read as markup it would appear as "first&clip.wav";
    // escaped once more, the text would hold "&amp;amp;". Both differ from what is looked for
    // below.
    const qint64 first = addFinishedDownload("/first&amp;clip.wav", shellTestToneWav());
    const qint64 second = addFinishedDownload("/second.wav", shellTestToneWav());
    QVERIFY(first >= 0 && second >= 0);
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    // A signal can be invoked by name like a method, so this emits the manager's own signal. Both
    // are sent before the first dialog is answered, which makes the second notice wait its turn.
    QMetaObject::invokeMethod(mgr, "mediaReadyToPlay", Q_ARG(qlonglong, first), Q_ARG(int, 0));
    QMetaObject::invokeMethod(mgr, "mediaReadyToPlay", Q_ARG(qlonglong, second), Q_ARG(int, 0));
    QObject* dialog = nullptr;
    // This dialog is the program's own, not one from createDialog(), so it is looked up anew on
    // each poll and is not deleted at the end.
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("MediaFileReadyToPlayDialog"), false))
                && dialog->property("opened").toBool());
    QCOMPARE(dialog->property("downloadId").toLongLong(), first);
    QTest::qWait(300);
    QVERIFY(moreDlgItem(dialog, "fileName"));
    QVERIFY(moreDlgItem(dialog, "fileName")->property("text").toString().contains(QLatin1String("first&amp;clip")));
    QVERIFY(ShellSession::waitForText(QStringLiteral("first&amp;clip.wav"), 2000));
    QVERIFY(moreDlgClick(dialog, "cancelButton"));
    QTRY_COMPARE(dialog->property("downloadId").toLongLong(), second);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::qWait(300);
    QVERIFY(moreDlgClick(dialog, "cancelButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // Time for a notice shown twice to reappear; after the second answer the dialog has to stay
    // closed.
    QTest::qWait(300);
    QVERIFY(!dialog->property("opened").toBool());
}

// A typed file becomes the event's sound only on OK; a missing file is refused;
// an emptied field is silence.
void TestQmlDialogsMore::customSoundsReachTheManager()
{
    QObject* sounds = eval("App.soundNotifMgr").value<QObject*>();
    QVERIFY(sounds);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("ding #1.wav"));
    QFile file(wav);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(shellTestToneWav()) > 0);
    // Closing writes out the buffered bytes before the dialog gets to see the file.
    file.close();
    // The manager's 2 and the 1 given to setPath() below mean the same sound: the text arrives in
    // the completedSound field, and OK changes this source.
    const QString completed = QStringLiteral("App.soundNotifMgr.soundSource(2).toString()");
    const QString before = eval(completed).toString();
    QObject* dialog = createDialog(QStringLiteral("Dialogs/CustomizeSoundsDialog.qml"));
    QVERIFY(dialog);
    // Opens the dialog, fills in the path and presses the named button. Whether the dialog then
    // closes is left to the caller, as a refused file keeps it open.
    auto typeAndPress = [&](const QString& path, const char* button) {
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(300);
        QQuickItem* field = moreDlgItem(dialog, "completedSound");
        QVERIFY(field);
        QMetaObject::invokeMethod(dialog, "setPath", Q_ARG(QVariant, 1), Q_ARG(QVariant, path));
        QTest::qWait(100);
        QCOMPARE(field->property("text").toString(), path);
        QVERIFY(moreDlgClick(dialog, button));
    };

    typeAndPress(wav, "cancelButton");
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(eval(completed).toString(), before);

    // The path lies in the temporary folder but was never created. OK must leave the dialog open
    // with its error shown, and the stored sound stays as it was even after Cancel.
    typeAndPress(dir.filePath(QStringLiteral("missing.wav")), "okButton");
    QTest::qWait(300);
    QVERIFY(dialog->property("opened").toBool());
    QVERIFY(moreDlgItem(dialog, "soundError"));
    QVERIFY(moreDlgClick(dialog, "cancelButton"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(eval(completed).toString(), before);

    typeAndPress(wav, "okButton");
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(eval(completed).toString(), QUrl::fromLocalFile(wav).toString());
    // Opened again, it shows the stored file as a path.
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(moreDlgItem(dialog, "completedSound")->property("text").toString(), wav);
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("opened").toBool());

    typeAndPress(QString(), "okButton");
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QVERIFY(eval(completed).toString().isEmpty());
    // The sound belongs to the manager, not to the dialog, so the one found at the start is put
    // back for whatever runs next in this session. An empty string gives an empty URL, which is
    // silence again.
    QMetaObject::invokeMethod(sounds, "setSoundSource", Q_ARG(AppNotificationEvent::Event, AppNotificationEvent::DownloadsCompleted),
                              Q_ARG(QUrl, QUrl(before)));
    delete dialog;
}

void TestQmlDialogsMore::absentServiceKeepsItClosed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("service");
    // The opener is QML source, run with the dialog as its scope, so it names the dialog's own
    // function and arguments.
    QTest::addColumn<QString>("opener");
    QTest::newRow("bug report") << "Dialogs/SubmitBugReportDialog.qml" << "App.bugReporter" << "openFor()";
    QTest::newRow("what's new") << "Dialogs/WhatsNewDialog.qml" << "App.updates" << "openFor(\"9.9\", \"\")";
    QTest::newRow("update") << "Dialogs/UpdateDialog.qml" << "App.updates" << "openFor(\"\")";
    QTest::newRow("add-on banner") << "Dialogs/PluginBannerDialog.qml" << "App.pluginsBanners" << "openFor(\"u-1\", \"x\")";
    QTest::newRow("portable") << "Dialogs/CreatePortableDialog.qml" << "App.portableVersionCreator" << "openFor()";
}

// The way its caller opens it shows nothing while the program lacks its service.
void TestQmlDialogsMore::absentServiceKeepsItClosed()
{
    QFETCH(QString, file);
    QFETCH(QString, service);
    QFETCH(QString, opener);
    // The double negation turns a null or undefined service into false. The case holds in both
    // situations: with the service present, the same call has to open the dialog.
    const bool present = eval("!!" + service).toBool();
    QObject* dialog = createDialog(file);
    QVERIFY(dialog);
    QQmlExpression open(qmlContext(dialog), dialog, opener);
    open.evaluate();
    // A misspelt or removed opener would also leave the dialog closed, so the expression itself
    // must run without error before the closed state means anything.
    QVERIFY2(!open.hasError(), qPrintable(open.error().toString()));
    QTest::qWait(300);
    QCOMPARE(dialog->property("opened").toBool(), present);
    if (present)
        QMetaObject::invokeMethod(dialog, "close");
    delete dialog;
}

void TestQmlDialogsMore::looks()
{
    const qint64 id = addFinishedDownload("/looks.wav", shellTestToneWav());
    QVERIFY(id >= 0);
    for (int version : {1, 2}) {
        QVERIFY(m_session->setLook(version));
        for (const char* file : {"Mp3ConverterDialog", "CustomizeSoundsDialog"}) {
            QObject* dialog = createDialog(QStringLiteral("Dialogs/%1.qml").arg(file));
            QVERIFY(dialog);
            // invokeMethod() returns false when there is no such method, so a dialog without
            // openFor() is opened by plain open().
            QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariantList{id}), Q_ARG(QVariant, QVariantList{0}))
                || QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTest::qWait(400);
            // Two looks by two dialogs give four pictures, from "Mp3ConverterDialog-v1" to
            // "CustomizeSoundsDialog-v2".
            const QString name = QStringLiteral("%1-v%2").arg(QString::fromLatin1(file)).arg(version);
            QVERIFY(!ShellSession::screenshot(m_session->window(), name).isEmpty());
            QMetaObject::invokeMethod(dialog, "close");
            delete dialog;
        }
    }
    // The loop ends on look 2; the default is set again so that later cases in the same session do
    // not inherit it.
    eval("uiSettingsTools.settings.uiVersion = uiSettingsTools.defaultUiVersion");
}

// This form of main creates no application object, so none exists yet when initTestCase() begins.
QTEST_APPLESS_MAIN(TestQmlDialogsMore)
#include "tst_qmldialogsmore.moc"
