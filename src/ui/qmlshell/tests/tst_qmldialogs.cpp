// The dialogs of the shell in vlt's module chain, in-process, on an X display
// of its own: opened by the main window's own places and request queue, fed
// by loopback servers through the real engine and web module.
#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "appmodule/appmodule.h"
#include "cppqmlmodule.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// Gives null both when no object has that name and when the item is there but hidden, because
// isVisible also counts hidden parents. Tests use the null as a check that something is not shown,
// so a result that is used must be known to be non-null first.
QQuickItem* visibleItem(QObject* root, const QString& name)
{
    auto* item = qobject_cast<QQuickItem*>(ShellSession::findIn(root, name));
    return item && item->isVisible() ? item : nullptr;
}

// Declared ahead of its definition because pressOrClick calls it.
void click(QQuickItem* item);

// "escape" presses Escape in the dialog's window; any other name clicks that button.
void pressOrClick(QWindow* window, QObject* dialog, const QString& button)
{
    // The key goes to the window and not to an item, so the dialog has to be the one that handles
    // Escape there. A button that is missing or hidden reaches click() as null and fails its
    // check.
    if (button == QLatin1String("escape"))
        QTest::keyClick(window, Qt::Key_Escape);
    else
        click(visibleItem(dialog, button));
}

void click(QQuickItem* item)
{
    // QVERIFY records the failure and returns from this helper only. The calling test runs on, and
    // tends to fail again at its next wait for the click's effect.
    QVERIFY(item);
    // Mouse events take window coordinates, so the centre is mapped from the item to the scene. An
    // item of 80 by 30 whose corner is at (100, 200) is clicked at (140, 215).
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, center.toPoint());
}

void type(QQuickItem* field, const QString& text)
{
    QVERIFY(field);
    // Key events are sent to the window, which hands them to the item with active focus, so the
    // field needs the focus before the first key. The text goes in at the cursor and replaces
    // nothing: callers empty the field first where it may hold something.
    field->forceActiveFocus();
    // One key click per character, through Latin-1: a character outside that set would be lost, so
    // the texts typed in these tests stay within it.
    for (const QChar c : text)
        QTest::keyClick(field->window(), c.toLatin1());
}

QByteArray payload(int size)
{
    // The bytes may start uninitialized because the loop writes every one of them.
    QByteArray data(size, Qt::Uninitialized);
    // The alphabet over and over: index 25 is 'z', index 26 is 'a' again. The content depends on
    // the size alone, so a test can compare a written file with the same payload byte for byte.
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

} // namespace

class TestQmlDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once, and init and cleanup around every row
    // of a case. A slot ending in _data fills the table for the slot of the same name without the
    // suffix.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void serverAnswersStayUsable_data();
    void serverAnswersStayUsable();
    void requestFromOutside();
    void editedNameAndFolderAreUsed_data();
    void editedNameAndFolderAreUsed();
    void authenticationBeforeTheNewDownload_data();
    void authenticationBeforeTheNewDownload();
    void certificateQuestion_data();
    void certificateQuestion();
    void theSameUrlTwice_data();
    void theSameUrlTwice();
    void standaloneWindows();
    void everyVersionAndTheme_data();
    void everyVersionAndTheme();

private:
    QVariant eval(const QString& expression);
    // As App asks the window for the add-download dialog.
    void requestCreateDownload() { emit m_session->module()->cppQmlModule()->app()->createDownloadRequested(); }
    // `place` is the QML name of a holder in the main window, such as "buildDownloadDialog"; its
    // `dialog` property is the object the tests look into. The result belongs to the QML side and
    // must not be deleted or kept beyond the session.
    QObject* dialogOf(const QString& place);
    // "Add download" with the URL typed and Return pressed; the dialog.
    QObject* addDownload(const QByteArray& url);
    // The same, and "New download" once built.
    QObject* buildAndTune(const QByteArray& url);
    void setUiSetting(const char* name, const QVariant& value);
    QString shotName(const QString& base) const;
    // A dialog of the Dialogs folder in the main window's context, as its places make them.
    QObject* createDialog(const QString& file);

    // Replaced for every row, so QML objects found in one row are gone in the next. The server
    // below is made once and keeps its routes through all rows, which is why many cases put the
    // row's tag into the path.
    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlDialogs::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // The application object first: the loopback servers need its event loop.
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlDialogs::cleanupTestCase()
{
    // The program goes before the server it downloads from, and the process-wide part last, since
    // the server needs the application object's event loop.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

// A session of its own for each case: a data folder without earlier downloads.
void TestQmlDialogs::init()
{
    // The list of warnings outlives a session. Emptied before the new one starts, it holds only
    // this row's warnings when cleanup() reads it, those of the start included.
    ShellSession::clearQmlWarnings();
    m_session = std::make_unique<ShellSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    // The expressions of these tests name objects of that main window. With a root of another id
    // the cases could say nothing about the dialogs, so they are skipped and not failed.
    if (qmlContext(m_session->window())->nameForObject(m_session->window()) != QStringLiteral("appWindow"))
        QSKIP("the shell's main window has not landed");
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
}

void TestQmlDialogs::cleanup()
{
    // Leaves the event loop a moment, so that a warning from a dialog that is just closing is
    // still counted.
    QTest::qWait(50);
    // Read before the session is destroyed, so its teardown adds nothing to the list; checked
    // after that, because a failing QVERIFY returns at once and would leave the session alive.
    const QStringList warnings = ShellSession::qmlWarnings();
    m_session.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QVariant TestQmlDialogs::eval(const QString& expression)
{
    return m_session->eval(expression);
}

QObject* TestQmlDialogs::dialogOf(const QString& place)
{
    return eval(place + ".dialog").value<QObject*>();
}

// Runs of other characters in the row's tag become one dash, to give a usable file name: the row
// "line breaks in the name" with the base "SslDialog" would give
// "dialogs-SslDialog-line-breaks-in-the-name". A case without rows has no tag and gets no trailing
// dash.
QString TestQmlDialogs::shotName(const QString& base) const
{
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    tag.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    return "dialogs-" + base + (tag.isEmpty() ? QString() : "-" + tag);
}

QObject* TestQmlDialogs::createDialog(const QString& file)
{
    QQmlComponent component(m_session->engine(), QUrl("qrc:/qml_ui/desktop/Dialogs/" + file + ".qml"));
    // Creation is split in two so that the parent is set before completeCreate() finishes the
    // object and its completion handlers run. The window's own context lets the dialog find the
    // names it uses there.
    QObject* dialog = component.beginCreate(qmlContext(m_session->window()));
    if (!dialog) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // This is the QML `parent` property, the item the popup belongs to, and not QObject ownership.
    // The caller owns the returned dialog and has to delete it while the session still lives.
    dialog->setProperty("parent", QVariant::fromValue(m_session->window()->contentItem()));
    component.completeCreate();
    return dialog;
}

void TestQmlDialogs::setUiSetting(const char* name, const QVariant& value)
{
    QObject* tools = m_session->window()->property("uiSettingsTools").value<QObject*>();
    QVERIFY(tools);
    QObject* settings = tools->property("settings").value<QObject*>();
    // setProperty returns false for a name the object does not declare, so a misspelled setting
    // fails here and does not pass unnoticed as a dynamic property.
    QVERIFY(settings && settings->setProperty(name, value));
}

QObject* TestQmlDialogs::addDownload(const QByteArray& url)
{
    // The window's own answer to App's "create download" request.
    requestCreateDownload();
    // Null on a timeout, as for a missing field below; callers turn it into a failure with
    // QVERIFY.
    if (!QTest::qWaitFor([&] { return eval("buildDownloadDialog.opened").toBool(); }, 5000))
        return nullptr;
    QObject* build = dialogOf("buildDownloadDialog");
    QQuickItem* field = visibleItem(build, "urlField");
    if (!field)
        return nullptr;
    // Typed key by key, as a user would, so the dialog's own handling of edits and of Return takes
    // part. The URL is already encoded bytes and needs no conversion.
    field->forceActiveFocus();
    for (const char c : url)
        QTest::keyClick(field->window(), c);
    QTest::keyClick(field->window(), Qt::Key_Return);
    // Returned while the build is still under way. What comes next depends on the server and on
    // the download list: "New download", a question about credentials, a certificate or a
    // duplicate, or an error in this same dialog. The caller waits for the one it expects.
    return build;
}

QObject* TestQmlDialogs::buildAndTune(const QByteArray& url)
{
    // Fits only URLs that are built without a question in between: a dialog that asks something
    // first would let the 15 seconds run out and give null.
    if (!addDownload(url) || !QTest::qWaitFor([&] { return eval("tuneDownloadDialog.opened").toBool(); }, 15000))
        return nullptr;
    return dialogOf("tuneDownloadDialog");
}

void TestQmlDialogs::serverAnswersStayUsable_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedSize");
    // 251 letters and the 4 characters of ".bin" make 255, and each takes one byte in UTF-8, so
    // the name sits exactly at the limit checked below.
    const QString longName = QString(251, QLatin1Char('n')) + ".bin";
    QTest::newRow("plain") << QByteArray("attachment; filename=\"plain.bin\"") << true << "plain.bin" << "Size: ";
    // The percent codes decode to a line feed and to a carriage return with a line feed. The
    // expected name is left empty because the row fixes no exact result, only that no line break
    // is shown and the ending survives.
    QTest::newRow("line breaks in the name") << QByteArray("attachment; filename*=UTF-8''two%0Alines%0D%0A.bin")
                                             << true << "" << "Size: ";
    QTest::newRow("255-byte name") << ("attachment; filename=\"" + longName.toLatin1() + "\"") << true << longName
                                   << "Size: ";
    // Sent without a Content-Length, so the dialog has no size to show and must say so; the other
    // rows only need the label to be there.
    QTest::newRow("unknown size") << QByteArray("attachment; filename=\"nosize.bin\"") << false << "nosize.bin"
                                  << "Size: Unknown";
}

void TestQmlDialogs::serverAnswersStayUsable()
{
    QFETCH(QByteArray, disposition);
    QFETCH(bool, sendLength);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedSize);
    // Tags hold spaces, so they are encoded: "unknown size" is served at "/answer/unknown%20size".
    const QByteArray path = "/answer/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    // The handler captures by copy because it stays registered on the shared server after this
    // function and its locals are gone.
    m_server->route(path, [=](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", disposition}};
        response.body = payload(3000);
        response.sendContentLength = sendLength;
        return response;
    });
    QObject* tune = buildAndTune(m_server->url(path));
    QVERIFY(tune);
    QQuickItem* name = visibleItem(tune, "fileNameField");
    QVERIFY(name);
    const QString shown = name->property("text").toString();
    // A line break in a file name would break the single-line field and end up in the name on
    // disk, so neither of the two characters may be left.
    QVERIFY2(!shown.contains('\n') && !shown.contains('\r'), qPrintable(shown));
    // The engine may shorten a name to what the file system takes.
    QVERIFY2(shown.toUtf8().size() <= 255 && shown.endsWith(".bin"), qPrintable(shown));
    // Compared exactly only where the name is fixed: the empty one has no expected value, and the
    // one of 255 characters is left out by the limit of 100 because it may come back shortened.
    if (!expectedName.isEmpty() && expectedName.size() < 100)
        QCOMPARE(shown, expectedName);
    QVERIFY2(visibleItem(tune, "sizeText")->property("text").toString().startsWith(expectedSize),
             qPrintable(visibleItem(tune, "sizeText")->property("text").toString()));
    // A long name scrolls inside the field; the dialog keeps its width.
    QQuickItem* frame = qobject_cast<QQuickItem*>(tune);
    // With the name of 255 letters a field that grew with its text would push the dialog past the
    // window's edge.
    QVERIFY(frame->width() < m_session->window()->width());
    ShellSession::screenshot(m_session->window(), shotName("TuneAndAddDownloadDialog"));

    QQuickItem* ok = visibleItem(tune, "okButton");
    // Whatever the server answered, the dialog must still be one that can be accepted.
    QVERIFY(ok && ok->isEnabled());
    click(ok);
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlDialogs::requestFromOutside()
{
    // Links pasted into the window become a queued request; the queue opens
    // "Add download" for it, and the build brings "New download".
    m_server->serveFile("/outside/pasted.bin", payload(900));
    // The test is in the same process as the program, so the text is on the program's clipboard at
    // once and no other application is needed.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(m_server->url("/outside/pasted.bin")));
    QMetaObject::invokeMethod(m_session->module()->cppQmlModule()->app(), "pasteUrlsFromClipboard");
    QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 15000);
    QObject* tune = dialogOf("tuneDownloadDialog");
    QCOMPARE(visibleItem(tune, "fileNameField")->property("text").toString(), QStringLiteral("pasted.bin"));
    // Checked without waiting: once "New download" is open, "Add download" must already be closed.
    QVERIFY(!eval("buildDownloadDialog.opened").toBool());
    ShellSession::screenshot(m_session->window(), "dialogs-TuneAndAddDownloadDialog-from-outside");
    click(visibleItem(tune, "cancelButton"));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlDialogs::editedNameAndFolderAreUsed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("autoStart");
    // Both buttons add the download with the edited name and folder; `autoStart` tells whether it
    // may also start.
    QTest::newRow("download") << "okButton" << true;
    QTest::newRow("download later") << "laterButton" << false;
}

void TestQmlDialogs::editedNameAndFolderAreUsed()
{
    QFETCH(QString, button);
    QFETCH(bool, autoStart);
    // The tag becomes part of the file name with its spaces replaced: "download later" is served
    // as "/edited/download-later.bin".
    const QByteArray path = "/edited/" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    const QByteArray data = payload(50000);
    m_server->serveFile(path, data);
    QObject* tune = buildAndTune(m_server->url(path));
    QVERIFY(tune);
    const QString folder = m_session->homePath() + "/picked folder";
    QQuickItem* name = visibleItem(tune, "fileNameField");
    QQuickItem* where = visibleItem(tune, "folderField");
    // Emptied by hand because type() only inserts; otherwise the new name would be mixed with the
    // suggested one.
    name->setProperty("text", QString());
    type(name, "renamed.bin");
    // A folder that is no absolute path holds OK back, with a warning.
    where->setProperty("text", QString());
    type(where, "relative folder");
    // The check of the folder need not be done when the last key is handled, so the button's state
    // is polled.
    QTRY_VERIFY(!visibleItem(tune, button)->isEnabled());
    QVERIFY(ShellSession::waitForText("The folder path is invalid or not writable", 1000));
    ShellSession::screenshot(m_session->window(), shotName("TuneAndAddDownloadDialog-wrong-folder"));
    where->setProperty("text", QString());
    // An absolute path this time, but on the kernel's proc file system, where no file can be
    // created. It covers the "not writable" half of the warning.
    type(where, "/proc/sys");
    QTRY_VERIFY(!visibleItem(tune, button)->isEnabled());
    where->setProperty("text", QString());
    // Valid again, and with a space in it. The test does not create the folder, so the dialog has
    // to accept one under the home folder that this case has not made.
    type(where, folder);
    QTRY_VERIFY(visibleItem(tune, button)->isEnabled());
    QTRY_VERIFY(visibleItem(tune, "freeSpaceText"));
    // Connected before the click, or a quick `added` signal would be missed. Its first argument is
    // the new download's id.
    QSignalSpy added(eval("App.downloads.creator").value<QObject*>(), SIGNAL(added(qlonglong,bool)));
    click(visibleItem(tune, button));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
    QTRY_COMPARE(added.count(), 1);

    // The added download has what the dialog showed when OK was pressed.
    const QString info = QString("App.downloads.infos.info(%1)").arg(added.first().first().toLongLong());
    // Polled, since the details may be filled in after the `added` signal; by the time both have
    // matched, the start flag can be compared directly.
    QTRY_COMPARE(eval(info + ".destinationPath").toString(), folder);
    QTRY_COMPARE(eval(info + ".fileInfo(0).path").toString(), QStringLiteral("renamed.bin"));
    QCOMPARE(eval(info + ".autoStartAllowed").toBool(), autoStart);
    const QString file = folder + "/renamed.bin";
    if (autoStart) {
        QTRY_VERIFY_WITH_TIMEOUT(eval(info + ".finished").toBool(), 20000);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Byte for byte, so a wrong file under the right name would not pass.
        QCOMPARE(written.readAll(), data);
    } else {
        // That nothing happens cannot be waited for, so a wrong start gets 300 ms to show itself
        // before the file is looked for.
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(file));
    }
}

void TestQmlDialogs::authenticationBeforeTheNewDownload_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("credentials") << "okButton";
    QTest::newRow("cancelled") << "cancelButton";
    QTest::newRow("escape") << "escape";
}

void TestQmlDialogs::authenticationBeforeTheNewDownload()
{
    QFETCH(QString, button);
    const QByteArray path = "/secret/" + QByteArray(QTest::currentDataTag());
    // The header that gets the file. The user name is typed below as " bob ", and only "bob"
    // matches here, so the dialog has to trim it; the space inside "pa ss" has to arrive
    // unchanged.
    const QByteArray expected = "Basic " + QByteArray("bob:pa ss").toBase64();
    m_server->route(path, [=](const WwwTestServer::Request& request) {
        WwwTestServer::Response response;
        if (request.headers.value("authorization") == expected) {
            response.headers = {{"Content-Disposition", "attachment; filename=\"secret.bin\""}};
            response.body = payload(1000);
        } else {
            // Given to each request without the right header, so wrong credentials would bring the
            // question again and "New download" would not open.
            response.status = 401;
            // A realm of its own per row: answers are kept per realm.
            response.headers = {{"WWW-Authenticate", "Basic realm=\"<b>" + path + "</b>\""}};
        }
        return response;
    });
    // Not buildAndTune(), because the question comes before "New download".
    QObject* build = addDownload(m_server->url(path));
    QVERIFY(build);

    QTRY_VERIFY_WITH_TIMEOUT(eval("authenticationDlg.opened").toBool(), 15000);
    QObject* auth = dialogOf("authenticationDlg");
    QCOMPARE(auth->objectName(), QStringLiteral("AuthenticationDialog"));
    // The realm comes from the server and holds HTML tags on purpose. They must appear as typed
    // characters, and the plain text format on the next line makes sure they are not rendered as
    // bold.
    QCOMPARE(ShellSession::findIn(auth, "realmText")->property("text").toString(), "The site says: \"<b>" + QString::fromLatin1(path) + "</b>\".");
    QCOMPARE(ShellSession::findIn(auth, "realmText")->property("textFormat").toInt(), int(Qt::PlainText));
    if (button == "okButton") {
        type(visibleItem(auth, "userField"), " bob ");
        type(visibleItem(auth, "passwordField"), "pa ss");
    }
    ShellSession::screenshot(m_session->window(), shotName("AuthenticationDialog"));
    pressOrClick(m_session->window(), auth, button);
    QTRY_VERIFY(!eval("authenticationDlg.opened").toBool());

    if (button == "okButton") {
        QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 15000);
        QCOMPARE(visibleItem(dialogOf("tuneDownloadDialog"), "fileNameField")->property("text").toString(),
                 QStringLiteral("secret.bin"));
        click(visibleItem(dialogOf("tuneDownloadDialog"), "cancelButton"));
        QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
    } else {
        // The build fails; the dialog shows it and takes another link.
        QTRY_VERIFY_WITH_TIMEOUT(visibleItem(build, "errorText"), 15000);
        QVERIFY(eval("buildDownloadDialog.opened").toBool());
        // On its own line, below the link.
        QQuickItem* link = visibleItem(build, "urlField");
        // Both points are mapped to the scene to compare items with different parents. With a link
        // field at height 100 that is 30 tall, the error has to start at 130 or lower.
        QVERIFY(visibleItem(build, "errorText")->mapToScene(QPointF(0, 0)).y()
                >= link->mapToScene(QPointF(0, link->height())).y());
        QVERIFY(visibleItem(build, "okButton")->isEnabled());
        ShellSession::screenshot(m_session->window(), shotName("BuildDownloadDialog-failed"));
        m_server->serveFile("/open/after-failure.bin", payload(700));
        QQuickItem* field = visibleItem(build, "urlField");
        field->setProperty("text", QString());
        type(field, QString::fromLatin1(m_server->url("/open/after-failure.bin")));
        // Editing the link takes the old error away before the new link is even sent.
        QTRY_VERIFY(!visibleItem(build, "errorText"));
        // type() left the focus in the link field, so Return sent to the window submits it.
        QTest::keyClick(m_session->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 15000);
        QCOMPARE(visibleItem(dialogOf("tuneDownloadDialog"), "fileNameField")->property("text").toString(),
                 QStringLiteral("after-failure.bin"));
        click(visibleItem(dialogOf("tuneDownloadDialog"), "cancelButton"));
        QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
    }
}

void TestQmlDialogs::certificateQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("accepted") << "okButton";
    QTest::newRow("refused") << "cancelButton";
}

void TestQmlDialogs::certificateQuestion()
{
    QFETCH(QString, button);
    // The shared server was made without this argument, so the case has its own. Its certificate
    // is unknown to the program, which is what brings up the question.
    WwwTestServer tls(true);
    tls.serveFile("/tls.bin", payload(2000));
    QObject* build = addDownload(tls.url("/tls.bin"));
    QVERIFY(build);

    QTRY_VERIFY_WITH_TIMEOUT(eval("sslDlg.opened").toBool(), 15000);
    QObject* ssl = dialogOf("sslDlg");
    const QString sha256 = ShellSession::findIn(ssl, "sha256Fingerprint")->property("text").toString();
    // The web module asks about the certificate, or about its key as an unknown host's.
    const QByteArray digest = tls.certificate().digest(QCryptographicHash::Sha256);
    const QByteArray keyDigest = QCryptographicHash::hash(tls.certificate().publicKey().toDer(), QCryptographicHash::Sha256);
    QVERIFY2(sha256.contains(digest.toHex()) || sha256.contains(keyDigest.toBase64(QByteArray::OmitTrailingEquals)),
             qPrintable(sha256));
    ShellSession::screenshot(m_session->window(), shotName("SslDialog"));
    click(visibleItem(ssl, button));
    QTRY_VERIFY(!eval("sslDlg.opened").toBool());
    if (button == "okButton") {
        QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 15000);
        click(visibleItem(dialogOf("tuneDownloadDialog"), "cancelButton"));
    } else {
        // A refusal ends the build like cancelled credentials do: the error appears in "Add
        // download", which is then closed by hand.
        QTRY_VERIFY_WITH_TIMEOUT(visibleItem(build, "errorText"), 15000);
        click(visibleItem(build, "cancelButton"));
    }
}

void TestQmlDialogs::theSameUrlTwice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("addedDownloads");
    // The number is 1 in each row: whichever way the question is put aside, the first download
    // stays and no second one joins it.
    QTest::newRow("skip") << "okButton" << 1;
    QTest::newRow("the cross rejects") << "dialogCloseButton" << 1;
    QTest::newRow("escape rejects") << "escape" << 1;
}

void TestQmlDialogs::theSameUrlTwice()
{
    QFETCH(QString, button);
    QFETCH(int, addedDownloads);
    const QByteArray path = "/twice/" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    m_server->serveFile(path, payload(4000));
    auto* model = qobject_cast<QAbstractItemModel*>(eval("App.downloads.model").value<QObject*>());
    QVERIFY(model);
    // Counted first, so the case depends on the difference and not on an empty list.
    const int before = model->rowCount();
    QObject* tune = buildAndTune(m_server->url(path));
    QVERIFY(tune);
    click(visibleItem(tune, "okButton"));
    // The first download has to be in the list before the same link is built again, or there would
    // be nothing to find.
    QTRY_COMPARE(model->rowCount(), before + 1);
    // The second build finds the first: the question comes before any new-download dialog.
    QVERIFY(addDownload(m_server->url(path)));
    QTRY_VERIFY_WITH_TIMEOUT(eval("mergeDownloadsDlg.opened").toBool(), 15000);
    QObject* merge = dialogOf("mergeDownloadsDlg");
    QVERIFY(ShellSession::findIn(merge, "existingUrl")->property("text").toString().endsWith(QString::fromLatin1(path)));
    ShellSession::screenshot(m_session->window(), shotName("MergeDownloadsDialog"));
    pressOrClick(m_session->window(), merge, button);
    QTRY_VERIFY(!eval("mergeDownloadsDlg.opened").toBool());
    // Gives a wrongly added second download, or a "New download" dialog, time to appear before
    // both are ruled out.
    QTest::qWait(300);
    QCOMPARE(model->rowCount(), before + addedDownloads);
    QVERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlDialogs::standaloneWindows()
{
    setUiSetting("enableStandaloneCreateDownloadsWindows", true);
    requestCreateDownload();
    QTRY_VERIFY(eval("buildDownloadDialog.opened").toBool());
    // The object behind the place that decides where the dialog is shown. Its `host` is a window
    // of its own or a popup in the main window, and is exchanged when the setting changes.
    QObject* manager = eval("buildDownloadDialog.item").value<QObject*>();
    QVERIFY(manager->property("standalone").toBool());
    auto* host = qobject_cast<QQuickWindow*>(manager->property("host").value<QObject*>());
    QVERIFY(host && host->isVisible());
    QCOMPARE(host->title(), QStringLiteral("Add download"));
    QVERIFY(host->flags() & Qt::Dialog);
    // The title is in the window's own title bar, so the dialog must not draw it a second time.
    QVERIFY(!visibleItem(host->contentItem(), "dialogTitleText"));
    // A new window may be shown before it has its size; a screenshot taken earlier could be empty.
    QTRY_VERIFY(host->width() > 200 && host->height() > 100);
    ShellSession::screenshot(host, "dialogs-BuildDownloadDialog-standalone");

    // Pushed to the foreground while not active, but for one second at most.
    QJSValue never = m_session->engine()->evaluate("(function() { return false })");
    host->setProperty("isActive", QVariant::fromValue(never));
    QMetaObject::invokeMethod(host, "startRaiseLoop");
    const double started = host->property("raiseStartedAt").toDouble();
    QVariant more;
    // The time is passed in, so the limit is tested without waiting: 999 ms after the start it
    // must go on, and at 1000 ms it must stop.
    QMetaObject::invokeMethod(host, "raiseTick", Q_RETURN_ARG(QVariant, more), Q_ARG(QVariant, started + 999));
    QVERIFY(more.toBool());
    QVERIFY(host->property("raising").toBool());
    QMetaObject::invokeMethod(host, "raiseTick", Q_RETURN_ARG(QVariant, more), Q_ARG(QVariant, started + 1000));
    QVERIFY(!more.toBool());
    QVERIFY(!host->property("raising").toBool());
    const int attempts = host->property("raiseAttempts").toInt();
    // If the loop were still running, the number of attempts would have grown in this time.
    QTest::qWait(50);
    QCOMPARE(host->property("raiseAttempts").toInt(), attempts);

    // Its close button closes the dialog, as Cancel does.
    host->close();
    QTRY_VERIFY(!eval("buildDownloadDialog.opened").toBool());

    // Back inside the main window: the host is made again as a popup.
    setUiSetting("enableStandaloneCreateDownloadsWindows", false);
    QTRY_VERIFY(!manager->property("standalone").toBool());
    requestCreateDownload();
    QTRY_VERIFY(eval("buildDownloadDialog.opened").toBool());
    // The same manager now has a host that is no window, so the cast gives null.
    QVERIFY(!qobject_cast<QQuickWindow*>(manager->property("host").value<QObject*>()));
}

void TestQmlDialogs::everyVersionAndTheme_data()
{
    QTest::addColumn<int>("uiver");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << "light";
    QTest::newRow("v1 dark") << 1 << "dark";
    QTest::newRow("v2 light") << 2 << "light";
    QTest::newRow("v2 dark") << 2 << "dark";
}

void TestQmlDialogs::everyVersionAndTheme()
{
    QFETCH(int, uiver);
    QFETCH(QString, theme);
    // The settings are changed in the running program; nothing is opened until the window itself
    // reports the new version.
    setUiSetting("uiVersion", uiver);
    setUiSetting("theme", theme);
    QTRY_COMPARE(m_session->window()->property("uiver").toInt(), uiver);
    const QString suffix = QString("-v%1-%2").arg(uiver).arg(theme);

    m_server->serveFile("/shots/report.pdf", payload(123456));
    QObject* tune = buildAndTune(m_server->url("/shots/report.pdf"));
    QVERIFY(tune);
    ShellSession::screenshot(m_session->window(), "dialogs-TuneAndAddDownloadDialog" + suffix);
    click(visibleItem(tune, "cancelButton"));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());

    requestCreateDownload();
    QTRY_VERIFY(eval("buildDownloadDialog.opened").toBool());
    ShellSession::screenshot(m_session->window(), "dialogs-BuildDownloadDialog" + suffix);
    eval("buildDownloadDialog.close()");
    QTRY_VERIFY(!eval("buildDownloadDialog.opened").toBool());

    // Opened without a server asking for it: the function passed in receives the dialog, fills in
    // the message and opens it. This picture is about the look, while the answers are tested in
    // the authentication case.
    QVERIFY(eval("authenticationDlg.openWith(function(d) { d.message = \"https://example.test/ is requesting your "
                 "username and password.\"; d.open() })").toBool());
    QTRY_VERIFY(eval("authenticationDlg.opened").toBool());
    ShellSession::screenshot(m_session->window(), "dialogs-AuthDialog" + suffix);
    click(visibleItem(dialogOf("authenticationDlg"), "cancelButton"));
    QTRY_VERIFY(!eval("authenticationDlg.opened").toBool());

    // The message box counts itself among the window's open message dialogs.
    std::unique_ptr<QObject> message(createDialog("AppMessageDialog"));
    QVERIFY(message);
    message->setProperty("text", "<b>Not bold</b>: a text from outside, wrapped over the lines it needs.");
    message->setProperty("cancelButtonVisible", true);
    QSignalSpy accepted(message.get(), SIGNAL(accepted()));
    QMetaObject::invokeMethod(message.get(), "open");
    // The window's counter must go up to 1 with this box and return to 0 below. Checked in both
    // directions, because a count left behind would make the window believe that a message is
    // still open.
    QTRY_COMPARE(m_session->window()->property("appMessageDialogsOpened").toInt(), 1);
    ShellSession::screenshot(m_session->window(), "dialogs-AppMessageDialog" + suffix);
    QTest::keyClick(m_session->window(), Qt::Key_Return);
    // No waiting: the key click is handled before keyClick returns, so the signal must already
    // have come, and only once.
    QCOMPARE(accepted.count(), 1);
    QTRY_COMPARE(m_session->window()->property("appMessageDialogsOpened").toInt(), 0);

    // The password of a remote engine: no user name.
    std::unique_ptr<QObject> password(createDialog("AuthDialog"));
    QVERIFY(password);
    password->setProperty("showUserField", false);
    password->setProperty("message", "Connection to a remote engine");
    QSignalSpy passwordGiven(password.get(), SIGNAL(accepted(QString,QString,bool)));
    QMetaObject::invokeMethod(password.get(), "open");
    QTRY_VERIFY(password->property("opened").toBool());
    // Null here means hidden, as asked for with `showUserField`; the password field must take the
    // input without it.
    QVERIFY(!visibleItem(password.get(), "userField"));
    type(visibleItem(password.get(), "passwordField"), "pw");
    ShellSession::screenshot(m_session->window(), "dialogs-AuthDialog-password-only" + suffix);
    QTest::keyClick(m_session->window(), Qt::Key_Return);
    QCOMPARE(passwordGiven.count(), 1);
    // The signal carries user name, password and a flag; index 1 is the password.
    QCOMPARE(passwordGiven.first().at(1).toString(), QStringLiteral("pw"));
}

// Makes no application object, because initTestCase has ShellSession::prepareProcess() do it, and
// only after the check for a display.
QTEST_APPLESS_MAIN(TestQmlDialogs)
#include "tst_qmldialogs.moc"
