// The dialogs that act on existing downloads, in vlt's module chain in-process
// on an X display of its own: opened the way the window and the list open
// them, answered with the mouse, checked on disk and in the engine.
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

#include "shellsession.h"
#include "models/abstractuidownloadsmodel.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// Paths are relative to ":/qml_ui/desktop/", the resource folder filesLoad looks in. Each entry
// becomes one data row there, so a dialog added to that folder gets its load check only once its
// path is listed here.
const QStringList DownloadDialogFiles = {
    QStringLiteral("Dialogs/ConfirmDeleteExtraneousFilesDialog.qml"),
    QStringLiteral("Dialogs/DeleteDownloadsDialog.qml"),
    QStringLiteral("Dialogs/DeleteDownloadsDialogSimple.qml"),
    QStringLiteral("Dialogs/DeleteDownloadsFailedDialog.qml"),
    QStringLiteral("Dialogs/DownloadExpiredDialog.qml"),
    QStringLiteral("Dialogs/FilesExistsDialog.qml"),
    QStringLiteral("Dialogs/MovingFailedDialog.qml"),
    QStringLiteral("Dialogs/RemoteResourceChangedDialog.qml"),
    QStringLiteral("Dialogs/RenameDownloadFileDialog.qml"),
    QStringLiteral("Dialogs/SchedulerDialog.qml"),
    QStringLiteral("Dialogs/StopDownloadDialog.qml"),
};

QQuickItem* dlgShownItem(QObject* root, const QString& name)
{
    return ShellSession::shownItemIn(root, name);
}

bool dlgClick(QQuickItem* item)
{
    return ShellSession::clickEnabled(item);
}

// QVERIFY returns from this helper only. When typing fails, the failure is recorded but the
// calling test goes on with its next statement, so further failures after it may just be a
// consequence.
void dlgType(QQuickItem* field, const QString& text)
{
    QVERIFY(ShellSession::typeInto(field, text));
}

// The bytes run through seven values from the seed on: seed 'a' gives "abcdefgabc" and so on.
// Tests that replace one file by another use seeds whose ranges do not meet, such as 'o' to 'u'
// and 'N' to 'T', and different sizes, so old and new content cannot be mistaken for each other.
QByteArray dlgPayload(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i % 7);
    return data;
}

// The immutable attribute keeps even root from removing a file; false where
// the file system or the rights do not allow it.
bool dlgSetImmutable(const QString& path, bool on)
{
    // Read-only is enough for the attribute calls and is needed for taking the attribute off
    // again, since Linux refuses to open an immutable file for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The flags are read, changed in one bit and written back, so the other attributes the file
    // carries are kept. If the read fails nothing is written and the result is false.
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A file that cannot be opened gives an empty array, the same as an empty file. The comparisons
// here are all against non-empty data, so a missing file fails them.
QByteArray dlgFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each data row and the slots ending in _data supplying the rows. Helpers belong in the
// plain private section, where they are not run as tests. One session and one server are shared by
// all cases, so a case must use server paths of its own, put back settings it changes, and count
// rows relative to what the list held before.
class TestQmlDialogsDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filesLoad_data();
    void filesLoad();
    void deleteKeyOnFinishedDownload_data();
    void deleteKeyOnFinishedDownload();
    void rememberedChoiceSkipsTheDialog();
    void simpleDeleteForm_data();
    void simpleDeleteForm();
    void clickAsSoonAsADialogOpens();
    void failedDeletionIsRetried();
    void extraneousFilesQuestion_data();
    void extraneousFilesQuestion();
    void renameOnDisk_data();
    void renameOnDisk();
    void noRenameWhileUnfinished();
    void pauseWithoutResume_data();
    void pauseWithoutResume();
    void fileExistsQuestion_data();
    void fileExistsQuestion();
    void scheduleOfADownload_data();
    void scheduleOfADownload();
    void changedRemoteFile_data();
    void changedRemoteFile();
    void failedMoveIsRetried_data();
    void failedMoveIsRetried();
    void expiredLinkIsReplaced();
    void looks_data();
    void looks();

private:
    QVariant eval(const QString& expression);
    // A download of `path` on the loopback server that has finished; -1 when it did not.
    qint64 finishedDownload(const QByteArray& path, const QByteArray& data);
    QString filePathOf(qint64 id);
    bool hasRow(qint64 id);
    void pressOnList(qint64 id, Qt::Key key);
    QString shot(const QString& base);
    // This gives the text of an expression, not a value. Callers append a property such as
    // ".finished" and evaluate it anew on each poll, so a waiting loop sees the current state of
    // the download.
    QString infoOf(qint64 id) const { return QString("App.downloads.infos.info(%1)").arg(id); }
    void removeDownload(qint64 id);
    // The short delete form, made as the window's places make dialogs and
    // opened about the download; null when it was not made.
    std::unique_ptr<QObject> openSimpleDeleteForm(qint64 id);
    // A download added stopped, from a server that keeps it waiting.
    qint64 stoppedDownload(const QByteArray& path);

    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlDialogsDownloads::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    // The process has to be prepared before the session is made, and the server is up before the
    // first download can ask it for anything. A failure in this slot keeps Qt Test from running
    // the cases at all.
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
    ShellSession::clearQmlWarnings();
    // One session for every case: each works on downloads of its own.
    m_session = std::make_unique<ShellSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
}

void TestQmlDialogsDownloads::cleanupTestCase()
{
    // The session is torn down before the server, so that nothing in it is still downloading when
    // the server goes away. The process is ended last, when no session object is left.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlDialogsDownloads::init()
{
    // A failed check in init() keeps Qt Test from running the test function, so a session that has
    // died shows up here and not as a row of timeouts in the cases.
    QVERIFY(m_session && m_session->isRunning());
    // Each case answers only for its own warnings: those of the start or of an earlier case are
    // dropped here, and cleanup() fails the case for what has gathered since.
    ShellSession::clearQmlWarnings();
    // Value 0 makes the delete key ask. rememberedChoiceSkipsTheDialog leaves another value
    // behind, and without this reset the later cases would wait for a dialog that does not come.
    eval("uiSettingsTools.settings.deleteButtonAction = 0");
}

void TestQmlDialogsDownloads::cleanup()
{
    // The event loop runs for a moment more, so that warnings from bindings and closing dialogs
    // still in the queue count for this case. Without it they would be wiped by the next init().
    QTest::qWait(50);
    const QStringList warnings = ShellSession::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QVariant TestQmlDialogsDownloads::eval(const QString& expression)
{
    return m_session->eval(expression);
}

QString TestQmlDialogsDownloads::shot(const QString& base)
{
    // The data tag becomes part of the picture's name, with every run of other characters turned
    // into one dash: "delete files" with base "DeleteDownloadsDialog" gives
    // "dialogs-DeleteDownloadsDialog-delete-files". A test without data rows has no tag, and its
    // name ends with the base.
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    tag.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    return ShellSession::screenshot(m_session->window(),
                                    "dialogs-" + base + (tag.isEmpty() ? QString() : "-" + tag));
}

// Serves the data, adds a started download for it and waits in turn for its row, its end and its
// file on disk. It uses qWaitFor because the QTRY macros return without a value, which a function
// with a result cannot do. Each step that fails gives -1, so callers check for id >= 0 before they
// use it.
qint64 TestQmlDialogsDownloads::finishedDownload(const QByteArray& path, const QByteArray& data)
{
    m_server->serveFile(path, data);
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    // The count is taken before the download is added, and its row is recognised by the count
    // going up by exactly one. Rows left by earlier cases do no harm, but nothing else may add or
    // remove a download meanwhile.
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    if (request < 0)
        return -1;
    m_session->addBuiltDownload(request, true);
    if (!QTest::qWaitFor([&] { return model->rowCount() == before + 1; }, 15000))
        return -1;
    // The newest download is the first row.
    const qint64 id = model->idByIndex(0);
    const QString info = QString("App.downloads.infos.info(%1)").arg(id);
    if (!QTest::qWaitFor([&] { return eval(info + ".finished").toBool(); }, 20000))
        return -1;
    // The path is asked for only now that the download is finished, as the file's final name need
    // not be the one in the URL: a download renamed because of an existing file ends under another
    // name.
    return QFileInfo::exists(filePathOf(id)) ? id : -1;
}

// Joins the download's folder and the path of its first file. That is the whole answer only for
// downloads of a single file, which is what the server hands out here.
QString TestQmlDialogsDownloads::filePathOf(qint64 id)
{
    const QString info = QString("App.downloads.infos.info(%1)").arg(id);
    return eval(info + ".destinationPath").toString() + '/' + eval(info + ".fileInfo(0).path").toString();
}

bool TestQmlDialogsDownloads::hasRow(qint64 id)
{
    return m_session->downloadsModel()->indexById(id) >= 0;
}

// The key goes to the downloads page with `id` as the current row, as a user's would.
void TestQmlDialogsDownloads::pressOnList(qint64 id, Qt::Key key)
{
    // Choosing the row in the model reaches the page's tools a little later. The key acts on what
    // the page holds as current, so the helper waits for the page to follow; otherwise the key
    // could hit the row chosen before.
    m_session->downloadsModel()->setCurrentDownloadId(id);
    QTRY_COMPARE(eval("stackView.currentItem.selectedDownloadsTools.currentDownloadId").toLongLong(), id);
    // Focus may still be where an earlier dialog left it, so it is put on the page's own keyboard
    // item. Without that the key would go to whatever item has focus.
    eval("stackView.currentItem.keyboardFocusItem.forceActiveFocus()");
    QTest::keyClick(m_session->window(), key);
}

void TestQmlDialogsDownloads::removeDownload(qint64 id)
{
    // With true as the second argument the files go too; fileExistsQuestion passes false where the
    // file has to stay on disk. The wait for the row to vanish keeps a late removal from upsetting
    // the row count of the next case.
    eval(QString("App.downloads.mgr.removeDownloads([%1], true, false)").arg(id));
    QTRY_VERIFY(!hasRow(id));
}

// Takes the same steps as finishedDownload up to the new row, but adds the download with false, so
// it is not started. It returns as soon as the row is there and gives -1 when the download could
// not be built or no row came within 15 seconds.
qint64 TestQmlDialogsDownloads::stoppedDownload(const QByteArray& path)
{
    m_server->serveFile(path, dlgPayload(100000, 's'));
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    if (request < 0)
        return -1;
    m_session->addBuiltDownload(request, false);
    if (!QTest::qWaitFor([&] { return model->rowCount() == before + 1; }, 15000))
        return -1;
    return model->idByIndex(0);
}

void TestQmlDialogsDownloads::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : DownloadDialogFiles)
        QTest::newRow(qPrintable(file)) << file;
}

void TestQmlDialogsDownloads::filesLoad()
{
    QFETCH(QString, file);
    // The file is looked for first, so that a dialog left out of the resources is reported as such
    // and not as a failure to create a component.
    QVERIFY2(QFile::exists(":/qml_ui/desktop/" + file), qPrintable(file + " is not in the program"));
    // The result is the error text, and an empty one means that the dialog was made. A dialog can
    // be made and still complain about a binding, so the warnings are checked as well.
    const QString error = m_session->instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// The two flags are independent: the row and the file both go, the row alone goes, or both stay.
// Closing by the cross or by Escape has to count as Cancel. The value "escape" is not the name of
// a button; the test presses the key for it.
void TestQmlDialogsDownloads::deleteKeyOnFinishedDownload_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("rowGone");
    QTest::addColumn<bool>("fileGone");
    QTest::newRow("delete files") << "okButton" << true << true;
    QTest::newRow("remove from list") << "removeFromListButton" << true << false;
    QTest::newRow("cancel") << "cancelButton" << false << false;
    QTest::newRow("the cross") << "dialogCloseButton" << false << false;
    QTest::newRow("escape") << "escape" << false << false;
}

void TestQmlDialogsDownloads::deleteKeyOnFinishedDownload()
{
    QFETCH(QString, button);
    QFETCH(bool, rowGone);
    QFETCH(bool, fileGone);
    // The tag goes into the path, so that each row has its own URL and its own file: "the cross"
    // gives "/delete/delete-the-cross.bin". With a shared name, a file kept by one row would be in
    // the way of the next.
    const QByteArray path = "/delete/delete-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    const qint64 id = finishedDownload(path, dlgPayload(20000, 'a'));
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);

    pressOnList(id, Qt::Key_Delete);
    QObject* dialog = nullptr;
    // The macro evaluates the assignment again and again until the search finds the dialog, and
    // the pointer is then set for the rest of the test. The same pattern is used for the other
    // dialogs below.
    QTRY_VERIFY((dialog = ShellSession::findObject("DeleteDownloadsDialog")));
    QCOMPARE(dialog->objectName(), QStringLiteral("DeleteDownloadsDialog"));
    QVERIFY(ShellSession::waitForText("Delete selected downloads", 1000, true));
    QCOMPARE(m_session->window()->property("modalDialogOpened").toBool(), true);
    QCOMPARE(ShellSession::findIn(dialog, "questionText")->property("text").toString(),
             "Are you sure you want to delete \"" + QFileInfo(file).fileName() + "\"?");
    if (button == "okButton")
        shot("DeleteDownloadsDialog");
    if (button == "escape")
        QTest::keyClick(m_session->window(), Qt::Key_Escape);
    else
        QVERIFY(dlgClick(dlgShownItem(dialog, button)));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // However the dialog was closed, the window's count of open dialogs has to be back at zero.
    QCOMPARE(m_session->window()->property("appMessageDialogsOpened").toInt(), 0);

    QTRY_COMPARE(!hasRow(id), rowGone);
    QTRY_COMPARE_WITH_TIMEOUT(!QFileInfo::exists(file), fileGone, 10000);
    // Where nothing should change, the waits above succeed at once: for "cancel" the row is there
    // and is expected to be there. Only this pause and the second look would notice a removal that
    // comes late.
    QTest::qWait(200);
    QCOMPARE(!hasRow(id), rowGone);
    QCOMPARE(!QFileInfo::exists(file), fileGone);
    // An answer given without the "remember" box must not change what the delete key does next
    // time.
    QCOMPARE(eval("uiSettingsTools.settings.deleteButtonAction").toInt(), 0);
}

// "Remember my choice" makes the answer the delete key's own: the next
// download goes the same way without a question.
void TestQmlDialogsDownloads::rememberedChoiceSkipsTheDialog()
{
    const qint64 first = finishedDownload("/remember/first.bin", dlgPayload(5000, 'b'));
    // Both downloads are finished before the first question, so that after the remembered answer
    // only the key press on the second one is left to test.
    const qint64 second = finishedDownload("/remember/second.bin", dlgPayload(5000, 'c'));
    QVERIFY(first >= 0 && second >= 0);
    const QString firstFile = filePathOf(first), secondFile = filePathOf(second);

    pressOnList(first, Qt::Key_Delete);
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("DeleteDownloadsDialog")));
    QVERIFY(dlgClick(dlgShownItem(dialog, "rememberChoice")));
    QVERIFY(dlgClick(dlgShownItem(dialog, "removeFromListButton")));
    QTRY_VERIFY(!hasRow(first));
    // Value 2 stands for taking the download off the list while its file stays, the answer just
    // given. The second download then has to go the same way: row gone, file kept, no dialog.
    QCOMPARE(eval("uiSettingsTools.settings.deleteButtonAction").toInt(), 2);
    QVERIFY(QFileInfo::exists(firstFile));

    pressOnList(second, Qt::Key_Delete);
    QTRY_VERIFY(!hasRow(second));
    QVERIFY(!ShellSession::findObject("DeleteDownloadsDialog"));
    QVERIFY(QFileInfo::exists(secondFile));
}

void TestQmlDialogsDownloads::simpleDeleteForm_data()
{
    QTest::addColumn<bool>("deleteFiles");
    QTest::newRow("with the files") << true;
    QTest::newRow("off the list only") << false;
}

std::unique_ptr<QObject> TestQmlDialogsDownloads::openSimpleDeleteForm(qint64 id)
{
    // Making the dialog is split in two, so that its parent is set before the component completes
    // and bindings that look at the parent find one. The window's context lets the dialog see the
    // names the window's own objects see. The component has to live until completeCreate() has
    // run; the finished dialog belongs to the caller.
    QQmlComponent component(m_session->engine(), QUrl("qrc:/qml_ui/desktop/Dialogs/DeleteDownloadsDialogSimple.qml"));
    std::unique_ptr<QObject> dialog(component.beginCreate(qmlContext(m_session->window())));
    if (!dialog) {
        // The caller sees only a null pointer, so the reason is printed here, while the component
        // that knows it still exists.
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    dialog->setProperty("parent", QVariant::fromValue(m_session->window()->contentItem()));
    component.completeCreate();
    // Functions written in QML take their arguments as QVariant, so the list with the one id is
    // wrapped in one. If the dialog has no such function, it is destroyed on return and the caller
    // gets null.
    if (!QMetaObject::invokeMethod(dialog.get(), "openFor", Q_ARG(QVariant, QVariantList{id})))
        return nullptr;
    return dialog;
}

// The short form has no caller in the window yet: it is made as the window's
// places make dialogs, and asked about one download.
void TestQmlDialogsDownloads::simpleDeleteForm()
{
    QFETCH(bool, deleteFiles);
    const qint64 id = finishedDownload("/simple/simple-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin",
                                       dlgPayload(3000, 'S'));
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);
    const std::unique_ptr<QObject> dialog = openSimpleDeleteForm(id);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(m_session->window()->property("appMessageDialogsOpened").toInt(), 1);
    // The box is touched only when the files should go. The other row presses OK straight away and
    // expects the file to stay, so the form has to open with the box unchecked.
    if (deleteFiles) {
        QVERIFY(dlgClick(dlgShownItem(dialog.get(), "deleteFilesCheckBox")));
        shot("DeleteDownloadsDialogSimple");
    }
    QVERIFY(dlgClick(dlgShownItem(dialog.get(), "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_VERIFY(!hasRow(id));
    QTRY_COMPARE_WITH_TIMEOUT(!QFileInfo::exists(file), deleteFiles, 10000);
    QCOMPARE(m_session->window()->property("appMessageDialogsOpened").toInt(), 0);
}

// The tests' click lands where the window shows the button: a dialog opened
// and clicked before any frame has laid it out (a loaded machine gives the
// window no frame in between) is still answered.
void TestQmlDialogsDownloads::clickAsSoonAsADialogOpens()
{
    const qint64 id = finishedDownload("/simple/at-once.bin", dlgPayload(2000, 'A'));
    QVERIFY(id >= 0);
    const std::unique_ptr<QObject> dialog = openSimpleDeleteForm(id);
    QVERIFY(dialog);
    // The button is searched for without asking whether it is shown, and there is no wait for the
    // dialog to be open. A wait added before this click would let a frame pass and take away the
    // very case being tested.
    QVERIFY(ShellSession::click(ShellSession::findIn(dialog.get(), "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_VERIFY(!hasRow(id));
}

// A file that cannot go holds its removal task until the user answers; Retry
// after the cause is gone removes it.
void TestQmlDialogsDownloads::failedDeletionIsRetried()
{
    const qint64 id = finishedDownload("/failed/locked.bin", dlgPayload(8000, 'd'));
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);
    if (!dlgSetImmutable(file, true))
        QSKIP("the file system here takes no immutable attribute");
    // The guard clears the attribute on every way out, including a failed check in the middle; a
    // file left immutable could not be removed by anyone cleaning up the folder. Clearing it a
    // second time after the test has done so changes nothing.
    auto unlock = qScopeGuard([&] { dlgSetImmutable(file, false); });

    pressOnList(id, Qt::Key_Delete);
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("DeleteDownloadsDialog")));
    QVERIFY(dlgClick(dlgShownItem(dialog, "okButton")));
    QObject* failed = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((failed = ShellSession::findObject("DeleteDownloadsFailedDialog")), 10000);
    QVERIFY(ShellSession::waitForText("Download deleting failed", 1000, true));
    QCOMPARE(ShellSession::findIn(failed, "failedPath")->property("text").toString(), file);
    shot("DeleteDownloadsFailedDialog");
    // The pause gives the service time to act without an answer. The file must still be there
    // while the question is open.
    QTest::qWait(200);
    QVERIFY(QFileInfo::exists(file));

    // Still locked: Retry fails again and asks again.
    QVERIFY(dlgClick(dlgShownItem(failed, "okButton")));
    // The task whose retry failed is in the queue once, neither lost nor entered a second time,
    // and the dialog can be answered again.
    QTRY_COMPARE(failed->property("queue").toList().size(), 1);
    QVERIFY(dlgSetImmutable(file, false));
    QVERIFY(dlgClick(dlgShownItem(failed, "okButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 10000);
    // After the successful retry the dialog gets a moment in which it could wrongly come back.
    // Then the service must also stop reporting a removal in progress, which shows that the held
    // task has ended.
    QTest::qWait(200);
    QVERIFY(!failed->property("opened").toBool());
    QTRY_VERIFY(!eval("App.filesOps.removingFiles").toBool());
}

// All three rows go through the same two questions; they differ only in how each is answered. The
// folders named in the questions are not created, so the test covers the asking and the queue, not
// any removal.
void TestQmlDialogsDownloads::extraneousFilesQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("delete all") << "okButton";
    QTest::newRow("keep") << "cancelButton";
    QTest::newRow("escape keeps") << "escape";
}

// The files service asks about folders with foreign files, one task after
// the other; the question is raised on the real service's signal, as no
// removal of this engine asks it yet.
void TestQmlDialogsDownloads::extraneousFilesQuestion()
{
    QFETCH(QString, button);
    QObject* filesOps = eval("App.filesOps").value<QObject*>();
    QVERIFY(filesOps);
    // The name carries markup and a line break on purpose. The label has to show the tags as plain
    // characters and the break as a space, so the first question reads "<b>foreign</b> folder4242"
    // after the home path.
    const QString folder = m_session->homePath() + "/<b>foreign</b>\nfolder";
    // A signal can be invoked by its name through the meta-object like any method. Both are raised
    // before the dialog is looked for, so the second has to wait in the queue, and the number at
    // the end of each folder tells which question is on show.
    for (qlonglong task : {4242, 4243})
        QVERIFY(QMetaObject::invokeMethod(filesOps, "extraneousFilesDetected", Q_ARG(qlonglong, task),
                                          Q_ARG(QString, folder + QString::number(task))));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("ConfirmDeleteExtraneousFilesDialog")));
    QVERIFY(ShellSession::waitForText("Extraneous files are detected", 1000, true));
    QQuickItem* shown = dlgShownItem(dialog, "folderPath");
    QCOMPARE(shown->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(shown->property("text").toString(), QString(folder).replace('\n', ' ') + "4242");
    if (button == "okButton")
        shot("ConfirmDeleteExtraneousFilesDialog");
    // Each round answers one question and names what should follow it. The first answer has to
    // bring up the folder ending in "4243"; after the second the string is empty, nothing more is
    // expected, and the dialog closes with an empty queue.
    for (const char* next : {"4243", ""}) {
        if (button == "escape")
            QTest::keyClick(m_session->window(), Qt::Key_Escape);
        else
            QVERIFY(dlgClick(dlgShownItem(dialog, button)));
        if (*next)
            QTRY_VERIFY(shown->property("text").toString().endsWith(next));
    }
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(dialog->property("queue").toList().size(), 0);
}

void TestQmlDialogsDownloads::renameOnDisk_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("renamed");
    // An empty "typed" leaves the field alone, and an empty "warning" means that OK can be
    // pressed. So "unchanged" confirms the name the file already has, which must neither be
    // refused as taken by itself nor change anything on disk.
    QTest::newRow("new name") << "renamed file.bin" << "" << true;
    QTest::newRow("unchanged") << "" << "" << false;
    QTest::newRow("a name that is taken") << "taken.bin" << "A file with this name already exists." << false;
    QTest::newRow("a folder part") << "../outside.bin" << "A file name cannot contain \"/\"." << false;
}

// F2 on a finished download: the file gets its new name in its folder, and
// the download follows it. A taken name or one with a folder part is refused
// before anything is asked of the engine.
void TestQmlDialogsDownloads::renameOnDisk()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(bool, renamed);
    const QByteArray data = dlgPayload(12000, 'e');
    const QByteArray path = "/rename/rename-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    const qint64 id = finishedDownload(path, data);
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);
    const QString folder = QFileInfo(file).path();
    {
        // The file that holds the taken name is made in every row, in the download's own folder.
        // The inner block closes it, so its content is on disk before the dialog compares names
        // and before it is read back below.
        QFile taken(folder + "/taken.bin");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("taken");
    }

    pressOnList(id, Qt::Key_F2);
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("RenameDownloadFileDialog")));
    QVERIFY(ShellSession::waitForText("Rename file", 1000, true));
    QQuickItem* field = dlgShownItem(dialog, "fileNameField");
    // For "rename-new-name.bin" the field holds the whole name and the selection is
    // "rename-new-name", everything before the last dot, so typing keeps the extension out of the
    // selection.
    QCOMPARE(field->property("text").toString(), QFileInfo(file).fileName());
    // The title part is selected, ready to be typed over.
    QCOMPARE(field->property("selectedText").toString(), QFileInfo(file).completeBaseName());
    if (!typed.isEmpty())
        dlgType(field, typed);
    QQuickItem* ok = dlgShownItem(dialog, "okButton");
    if (!warning.isEmpty()) {
        QTRY_COMPARE(ShellSession::findIn(dialog, "nameWarning")->property("text").toString(), warning);
        // The refusal shows in the button itself: OK is disabled while the warning stands, so
        // Cancel is the only button used to leave the dialog in these rows.
        QVERIFY(!ok->isEnabled());
        shot("RenameDownloadFileDialog");
        QVERIFY(dlgClick(dlgShownItem(dialog, "cancelButton")));
    } else {
        QVERIFY(dlgClick(ok));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("opened").toBool(), 10000);

    const QString target = folder + '/' + typed;
    if (renamed) {
        QTRY_VERIFY(QFileInfo::exists(target));
        // The old name is checked without a wait, since the file is to change its name and not to
        // stay behind as a copy. The download's record may follow a little later, so that check
        // does wait.
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(dlgFileBytes(target), data);
        QTRY_COMPARE(eval(infoOf(id) + ".fileInfo(0).path").toString(), typed);
    } else {
        // A rename that should not happen cannot be waited for, so a fixed pause gives it time to
        // show. Then the download, the taken file and the folder above, where "../outside.bin"
        // would have landed, must all be as before.
        QTest::qWait(300);
        QCOMPARE(dlgFileBytes(file), data);
        QCOMPARE(dlgFileBytes(folder + "/taken.bin"), QByteArray("taken"));
        QVERIFY(!QFileInfo::exists(folder + "/../outside.bin"));
    }
    QFile::remove(folder + "/taken.bin");
}

// F2 reaches the dialog for any current download; one the engine still
// writes keeps its name.
void TestQmlDialogsDownloads::noRenameWhileUnfinished()
{
    const qint64 id = stoppedDownload("/rename/unfinished.bin");
    QVERIFY(id >= 0);
    pressOnList(id, Qt::Key_F2);
    // That no dialog comes can only be checked after a fixed time. A shorter pause would make the
    // test pass without having looked long enough.
    QTest::qWait(300);
    QVERIFY(!ShellSession::findObject("RenameDownloadFileDialog"));
    removeDownload(id);
}

void TestQmlDialogsDownloads::pauseWithoutResume_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("paused");
    QTest::newRow("pause") << "okButton" << true;
    QTest::newRow("cancel") << "cancelButton" << false;
    QTest::newRow("escape") << "escape" << false;
}

// A download whose server takes no ranges starts again after a pause: the
// list's pause asks first, and only "Pause" stops it.
void TestQmlDialogsDownloads::pauseWithoutResume()
{
    QFETCH(QString, button);
    QFETCH(bool, paused);
    const QByteArray path = "/noresume/pause-" + QByteArray(QTest::currentDataTag()) + ".bin";
    // The handler ignores the request, ranges included, and always sends the body from its start,
    // without announcing a length. A body of 8 MiB at this low rate keeps the download running
    // through the whole case; if it finished earlier, the checks of ".running" would fail.
    m_server->route(path, [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        response.body = QByteArray(8 * 1024 * 1024, 'n');
        response.rate = 4096;
        response.sendContentLength = false;
        return response;
    });
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    QVERIFY(request >= 0);
    m_session->addBuiltDownload(request, true);
    QTRY_COMPARE(model->rowCount(), before + 1);
    const qint64 id = model->idByIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(eval(infoOf(id) + ".running").toBool(), 10000);
    // Value 2 is what the engine reports for this server, which cannot resume. It is known only
    // after the server has answered, and the pause is asked for after that, because the question
    // depends on it.
    QTRY_COMPARE(eval(infoOf(id) + ".resumeSupport").toInt(), 2);

    eval(QString("stackView.currentItem.selectedDownloadsTools.stopDownloads([%1])").arg(id));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("StopDownloadDialog")));
    QVERIFY(ShellSession::waitForText("Pause download", 1000, true));
    QVERIFY(ShellSession::findIn(dialog, "questionText")->property("text").toString().contains("cannot be resumed"));
    if (paused)
        shot("StopDownloadDialog");
    // While the question is open the download has to keep running. Stopping it first and asking
    // afterwards would already have lost what was fetched.
    QTest::qWait(300);
    QVERIFY(eval(infoOf(id) + ".running").toBool());
    if (button == "escape")
        QTest::keyClick(m_session->window(), Qt::Key_Escape);
    else
        QVERIFY(dlgClick(dlgShownItem(dialog, button)));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    if (paused) {
        QTRY_VERIFY_WITH_TIMEOUT(!eval(infoOf(id) + ".running").toBool(), 10000);
    } else {
        // After a refusal the download gets half a second in which a stop could still come
        // through, and it must be running after that.
        QTest::qWait(500);
        QVERIFY(eval(infoOf(id) + ".running").toBool());
    }
    removeDownload(id);
}

// The last column is what the engine's setting should hold afterwards. Without the "remember" box
// it stays at "1", to ask; remembered, renaming is stored as "2" and overwriting as "3".
void TestQmlDialogsDownloads::fileExistsQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("storedReaction");
    QTest::newRow("rename") << "okButton" << false << "1";
    QTest::newRow("overwrite") << "overwriteButton" << false << "1";
    QTest::newRow("cancel") << "cancelButton" << false << "1";
    QTest::newRow("overwrite for all downloads") << "overwriteButton" << true << "3";
    QTest::newRow("rename for all downloads") << "okButton" << true << "2";
}

// A download whose file exists already asks, with the engine set to ask:
// renaming keeps both files, overwriting replaces the old one, cancelling
// writes nothing; remembered, the answer becomes the engine's setting.
void TestQmlDialogsDownloads::fileExistsQuestion()
{
    QFETCH(QString, button);
    QFETCH(bool, remember);
    QFETCH(QString, storedReaction);
    // DmCoreSettings::ExistingFileReaction, DefrAsk.
    const QString earlier = eval("App.settings.dmcore.value(32)").toString();
    // The earlier value is read before the test sets its own and is put back on every way out,
    // even after a failed check. Otherwise a remembered "overwrite" would go on deciding for later
    // cases in the same session.
    auto restore = qScopeGuard([&] { eval(QString("App.settings.dmcore.setValue(32, \"%1\")").arg(earlier)); });
    eval("App.settings.dmcore.setValue(32, \"1\")");
    const QByteArray name = "exists-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    const QByteArray oldData = dlgPayload(3000, 'o'), newData = dlgPayload(6000, 'N');
    const qint64 first = finishedDownload("/exists/old/" + name, oldData);
    QVERIFY(first >= 0);
    const QString file = filePathOf(first);
    // The list forgets the first download; its file stays where the second wants to write.
    eval(QString("App.downloads.mgr.removeDownloads([%1], false, false)").arg(first));
    QTRY_VERIFY(!hasRow(first));

    // The second file has the same name under another server folder, so both downloads want the
    // same file on disk, while the URLs, sizes and bytes differ.
    m_server->serveFile("/exists/new/" + name, newData);
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url("/exists/new/" + name))));
    QVERIFY(request >= 0);
    m_session->addBuiltDownload(request, true);
    QTRY_COMPARE(model->rowCount(), before + 1);
    const qint64 id = model->idByIndex(0);

    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject("FilesExistsDialog")), 15000);
    QVERIFY(ShellSession::waitForText("Warning: file exists already", 1000, true));
    // The question has to be about the second download, the one that wants to write, not about the
    // one that made the file.
    QCOMPARE(dialog->property("downloadId").toLongLong(), id);
    QVERIFY(dlgShownItem(dialog, "existingFile0")->property("text").toString().endsWith(QString::fromLatin1(name)));
    if (remember) {
        QVERIFY(dlgClick(dlgShownItem(dialog, "rememberChoice")));
        if (button == "okButton")
            shot("FilesExistsDialog");
    }
    QVERIFY(dlgClick(dlgShownItem(dialog, button)));
    QTRY_VERIFY(!dialog->property("opened").toBool());

    if (button == "cancelButton") {
        // A cancelled download must stop without counting as finished, and the file on disk must
        // still hold the first download's bytes.
        QTRY_VERIFY_WITH_TIMEOUT(!eval(infoOf(id) + ".running").toBool(), 10000);
        QVERIFY(!eval(infoOf(id) + ".finished").toBool());
        QCOMPARE(dlgFileBytes(file), oldData);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(eval(infoOf(id) + ".finished").toBool(), 20000);
        // The path is read again after the end, as renaming gives the second download a name of
        // its own. For "rename" the two paths differ and the old file is intact; for "overwrite"
        // they are the same and hold the new bytes.
        const QString written = filePathOf(id);
        QCOMPARE(dlgFileBytes(written), newData);
        if (button == "okButton") {
            QVERIFY(written != file);
            QCOMPARE(dlgFileBytes(file), oldData);
        } else {
            QCOMPARE(written, file);
        }
    }
    QCOMPARE(eval("App.settings.dmcore.value(32)").toString(), storedReaction);
    removeDownload(id);
}

void TestQmlDialogsDownloads::scheduleOfADownload_data()
{
    QTest::addColumn<bool>("scheduledBefore");
    QTest::addColumn<QStringList>("dayClicks");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("enable");
    // -1: no schedule after OK; -2: OK refused.
    QTest::addColumn<int>("days");
    // Both times are minutes after midnight: "1:5" is 1 * 60 + 5 = 65 and "22:30" is 22 * 60 + 30
    // = 1350. An empty text in the columns above leaves the field as the dialog filled it.
    QTest::addColumn<int>("fromTime");
    QTest::addColumn<int>("toTime");
    // Every day is checked at first; a click takes one off.
    QTest::newRow("weekdays, typed times") << false << QStringList{"scheduleDay5", "scheduleDay6"} << "1:5" << "22:30"
                                           << true << 0x1f << 65 << 1350;
    // Hours and minutes are capped separately, with no carry from one to the other: "7:99" becomes
    // 07:59, which is 479, and "31:00" becomes 23:00, which is 1380. No day is clicked, so all
    // seven bits of 0x7f stay set.
    QTest::newRow("times beyond the day") << false << QStringList{} << "7:99" << "31:00" << true << 0x7f << 7 * 60 + 59
                                          << 23 * 60;
    QTest::newRow("no day") << false
                            << QStringList{"scheduleDay0", "scheduleDay1", "scheduleDay2", "scheduleDay3",
                                           "scheduleDay4", "scheduleDay5", "scheduleDay6"}
                            << "" << "" << true << -2 << 0 << 0;
    // The only row that starts with a schedule. It switches the schedule off, so after OK the
    // download must have none, and the last two columns are not looked at.
    QTest::newRow("switched off") << true << QStringList{} << "" << "" << false << -1 << 0 << 0;
}

// The row's scheduler button opens it; OK sets the schedule on the download,
// or takes it off. A schedule without a day is refused with a warning.
void TestQmlDialogsDownloads::scheduleOfADownload()
{
    QFETCH(bool, scheduledBefore);
    QFETCH(QStringList, dayClicks);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, enable);
    QFETCH(int, days);
    QFETCH(int, fromTime);
    QFETCH(int, toTime);
    const qint64 id = stoppedDownload("/schedule/schedule-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin");
    QVERIFY(id >= 0);
    QObject* scheduler = eval("App.downloads.scheduler").value<QObject*>();
    QVERIFY(scheduler);
    // The scheduler is asked directly through its meta-object, so the checks see what is stored on
    // the download and not what the dialog shows. A call that cannot be made leaves the result
    // false.
    auto scheduled = [&] {
        bool result = false;
        QMetaObject::invokeMethod(scheduler, "isScheduled", Q_RETURN_ARG(bool, result), Q_ARG(qlonglong, id));
        return result;
    };
    // The start value of -1 remains when the call cannot be made. It matches none of the values
    // compared below, so such a call fails the test.
    auto number = [&](const char* method) {
        int result = -1;
        QMetaObject::invokeMethod(scheduler, method, Q_RETURN_ARG(int, result), Q_ARG(qlonglong, id));
        return result;
    };
    if (scheduledBefore) {
        // The mask 0x41 has bits 0 and 6 set, the first and the last day, and 120 and 180 are the
        // minutes of 02:00 and 03:00. The values differ from a fresh dialog with every day
        // checked, so the dialog must have read them from the download.
        QMetaObject::invokeMethod(scheduler, "setSchedule", Q_ARG(qlonglong, id), Q_ARG(int, 0x41), Q_ARG(int, 120),
                                  Q_ARG(int, 180));
        QTRY_VERIFY(scheduled());
    }

    eval(QString("appWindow.openScheduler(%1)").arg(id));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("SchedulerDialog")));
    QVERIFY(ShellSession::waitForText("Scheduler", 1000, true));
    QCOMPARE(ShellSession::findIn(dialog, "scheduleEnabled")->property("checked").toBool(), scheduledBefore);
    if (scheduledBefore) {
        // It starts from the download's own schedule.
        QCOMPARE(dialog->property("days").toInt(), 0x41);
        QCOMPARE(dlgShownItem(dialog, "scheduleFrom")->property("text").toString(), QStringLiteral("02:00"));
        QCOMPARE(dlgShownItem(dialog, "scheduleTo")->property("text").toString(), QStringLiteral("03:00"));
    }
    // A click turns the switch over, so it is clicked only when its present state is not the
    // wanted one. The new downloads start unscheduled and need one click to enable; the scheduled
    // one needs one click to disable.
    if (enable != scheduledBefore)
        QVERIFY(dlgClick(dlgShownItem(dialog, "scheduleEnabled")));
    for (const QString& day : dayClicks)
        QVERIFY(dlgClick(dlgShownItem(dialog, day)));
    if (!from.isEmpty())
        dlgType(dlgShownItem(dialog, "scheduleFrom"), from);
    if (!to.isEmpty())
        dlgType(dlgShownItem(dialog, "scheduleTo"), to);
    // With all seven days taken off, the warning has to be visible and OK disabled. The dialog is
    // left by Cancel, and the download must still have no schedule after a short pause.
    if (days == -2) {
        QVERIFY(dlgShownItem(dialog, "daysWarning"));
        QCOMPARE(dlgShownItem(dialog, "daysWarning")->property("text").toString(),
                 QStringLiteral("Set days of the week to enable Scheduler"));
        QVERIFY(!dlgShownItem(dialog, "okButton")->isEnabled());
        shot("SchedulerDialog");
        QVERIFY(dlgClick(dlgShownItem(dialog, "cancelButton")));
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QTest::qWait(200);
        QVERIFY(!scheduled());
        return;
    }
    QVERIFY(dlgClick(dlgShownItem(dialog, "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    if (days == -1) {
        QTRY_VERIFY(!scheduled());
        return;
    }
    QTRY_VERIFY(scheduled());
    // Day n is bit n of the mask. Taking days 5 and 6 off the full week gives 0x7f - 0x20 - 0x40 =
    // 0x1f.
    QCOMPARE(number("days"), days);
    QCOMPARE(number("fromTime"), fromTime);
    QCOMPARE(number("toTime"), toTime);
    QTRY_VERIFY(eval(infoOf(id) + ".scheduled").toBool());
    removeDownload(id);
}

void TestQmlDialogsDownloads::changedRemoteFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("downloadedAgain");
    QTest::addColumn<bool>("always");
    QTest::newRow("re-download") << "okButton" << true << false;
    QTest::newRow("cancel") << "cancelButton" << false << false;
    QTest::newRow("always re-download") << "alwaysButton" << true << true;
}

// A check for an update of a finished download finds another file on the
// server: the question comes, and the answer fetches it again or leaves it.
void TestQmlDialogsDownloads::changedRemoteFile()
{
    QFETCH(QString, button);
    QFETCH(bool, downloadedAgain);
    QFETCH(bool, always);
    const QString earlier = eval("App.settings.dmcore.value(31)").toString();
    // The "always" row turns setting 31 on through the dialog. Putting the earlier value back on
    // every way out keeps that answer from deciding for the next rows, which need the question to
    // come.
    auto restore = qScopeGuard([&] { eval(QString("App.settings.dmcore.setValue(31, \"%1\")").arg(earlier)); });
    eval("App.settings.dmcore.setValue(31, App.settings.fromBool(false))");
    const QByteArray path = "/changed/changed-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    const QByteArray oldData = dlgPayload(4000, 'p'), newData = dlgPayload(7000, 'Q');
    const qint64 id = finishedDownload(path, oldData);
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);
    // The same address now gives a file with other bytes, another size and another tag. The
    // download was finished before the swap, so the check for an update has a difference to find.
    m_server->serveFile(path, newData, 0, "\"v2\"");

    QVERIFY(eval(QString("DownloadsTools.canCheckForUpdate(%1)").arg(id)).toBool());
    eval(QString("DownloadsTools.checkForUpdate([%1])").arg(id));
    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject("RemoteResourceChangedDialog")), 15000);
    QVERIFY(ShellSession::waitForText("Remote resource changed", 1000, true));
    QVERIFY(ShellSession::findIn(dialog, "messageText")->property("text").toString().contains(QFileInfo(file).fileName()));
    if (always)
        shot("RemoteResourceChangedDialog");
    QVERIFY(dlgClick(dlgShownItem(dialog, button)));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    if (downloadedAgain) {
        // The engine asks before the new file replaces the old one.
        QObject* exists = nullptr;
        // Either the new bytes are already in place or the engine first asks about the existing
        // file. The dialog is searched for only while the bytes still differ, so a null pointer
        // after the wait means that there is no question to answer.
        QTRY_VERIFY_WITH_TIMEOUT(dlgFileBytes(file) == newData
                                     || (exists = ShellSession::findObject("FilesExistsDialog")), 15000);
        if (exists)
            QVERIFY(dlgClick(dlgShownItem(exists, "overwriteButton")));
        // The whole content is compared on each poll, so a file that is only partly written does
        // not pass. The finished state is waited for separately, as it may follow the last byte.
        QTRY_VERIFY_WITH_TIMEOUT(dlgFileBytes(file) == newData, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(eval(infoOf(id) + ".finished").toBool(), 20000);
    } else {
        QTest::qWait(500);
        QCOMPARE(dlgFileBytes(file), oldData);
    }
    // Only "always re-download" may leave the setting on. A plain "re-download" is an answer for
    // this one file.
    QCOMPARE(eval("App.settings.toBool(App.settings.dmcore.value(31))").toBool(), always);
    removeDownload(id);
}

void TestQmlDialogsDownloads::failedMoveIsRetried_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("moved");
    QTest::newRow("retry") << "okButton" << true;
    QTest::newRow("cancel") << "cancelButton" << false;
}

// A move into a folder whose place a file holds fails; once that file is
// gone, Retry moves the download there, and Cancel leaves it where it was.
void TestQmlDialogsDownloads::failedMoveIsRetried()
{
    QFETCH(QString, button);
    QFETCH(bool, moved);
    const QByteArray data = dlgPayload(9000, 'm');
    const qint64 id = finishedDownload("/move/move-" + QByteArray(QTest::currentDataTag()) + ".bin", data);
    QVERIFY(id >= 0);
    const QString file = filePathOf(id);
    const QString target = m_session->homePath() + "/move-target-" + QString::fromLatin1(QTest::currentDataTag());
    {
        // An ordinary file takes the name of the folder the move is to create, so the move cannot
        // succeed. It is closed at the end of the block, before the move is started.
        QFile blocker(target);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
    }
    eval(QString("DownloadsTools.moveTo([%1], \"%2\")").arg(id).arg(target));
    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject("MovingFailedDialog")), 15000);
    QVERIFY(ShellSession::waitForText("Moving download failed", 1000, true));
    QVERIFY(ShellSession::findIn(dialog, "messageText")->property("text").toString().contains(QFileInfo(file).fileName()));
    if (moved)
        shot("MovingFailedDialog");
    // The obstacle goes in both rows, before either button is pressed. From here on a move would
    // succeed, so in the "cancel" row it is the answer alone that keeps the file in its old place.
    QVERIFY(QFile::remove(target));
    QVERIFY(dlgClick(dlgShownItem(dialog, button)));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // The name the blocking file had is now the folder, and the download's file goes into it under
    // its own name.
    const QString movedFile = target + '/' + QFileInfo(file).fileName();
    if (moved) {
        QTRY_VERIFY_WITH_TIMEOUT(dlgFileBytes(movedFile) == data, 15000);
        QVERIFY(!QFileInfo::exists(file));
        QTRY_COMPARE(eval(infoOf(id) + ".destinationPath").toString(), target);
    } else {
        QTest::qWait(500);
        QCOMPARE(dlgFileBytes(file), data);
        QVERIFY(!QFileInfo::exists(movedFile));
        // Cancel also has to take the download off the list of failed moves, or it would still be
        // waiting for an answer.
        QTRY_VERIFY(eval("App.downloads.moveFilesMgr.pendingDownloadsIdsWithFailedMove.length === 0").toBool());
    }
    removeDownload(id);
}

// A partly done download whose link stops working right after it resumed
// has an expired link: "Download Failure" takes a fresh one, and the
// download goes on from it to its end.
void TestQmlDialogsDownloads::expiredLinkIsReplaced()
{
    const QByteArray data = dlgPayload(300000, 'x');
    // The handler captures by value and may be copied, so the counter sits behind a shared
    // pointer: all copies count the same requests, and the const lambda can still raise the
    // number.
    auto served = std::make_shared<int>(0);
    m_server->route("/expiring/expiring.bin", [=](const WwwTestServer::Request& request) {
        // The count is compared before it goes up: the first two requests see 0 and 1 and are
        // served, the third sees 2 and is refused with 403, as is every one after it.
        if ((*served)++ > 1) {
            WwwTestServer::Response refused;
            refused.status = 403;
            refused.body = "Forbidden";
            return refused;
        }
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, data, "\"e1\"");
        // Not an octet stream: the torrent module would fetch it once more to look at it.
        for (auto& header : response.headers)
            if (header.first == "Content-Type")
                header.second = "application/x-test-data";
        // Each answer breaks off after 100000 bytes. Two of them cannot make up the 300000 bytes
        // of the file, so the download has a part when the refusals begin but cannot be complete.
        response.cutAfter = 100000;
        return response;
    });
    // The fresh address serves the same bytes under the same tag as the old one. To the engine it
    // is the same file, so the part already on disk can be kept and continued.
    m_server->serveFile("/fresh/expiring.bin", data, 0, "\"e1\"");
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url("/expiring/expiring.bin"))));
    QVERIFY(request >= 0);
    m_session->addBuiltDownload(request, true);
    QTRY_COMPARE(model->rowCount(), before + 1);
    const qint64 id = model->idByIndex(0);
    QObject* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ShellSession::findObject("DownloadExpiredDialog")), 20000);
    QVERIFY(ShellSession::waitForText("Download Failure", 1000, true));
    QCOMPARE(dialog->property("downloadId").toLongLong(), id);
    QVERIFY(ShellSession::findIn(dialog, "messageText")->property("text").toString().contains("expiring.bin"));
    // Something must have been received before the link failed; with nothing on disk the case
    // would not show a download going on from its part.
    QVERIFY(eval(infoOf(id) + ".bytesDownloaded").toLongLong() > 0);
    // Only a web address is taken.
    QQuickItem* field = dlgShownItem(dialog, "urlField");
    dlgType(field, "file:///etc/passwd");
    QVERIFY(!dlgShownItem(dialog, "okButton")->isEnabled());
    dlgType(field, QString::fromLatin1(m_server->url("/fresh/expiring.bin")));
    shot("DownloadExpiredDialog");
    QVERIFY(dlgClick(dlgShownItem(dialog, "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(eval(infoOf(id) + ".finished").toBool(), 20000);
    // Comparing the whole file shows that the part from the old link and the rest from the new one
    // fit together with no gap or overlap. The download must also have taken over the new address,
    // and no expired link may be left to report.
    QCOMPARE(dlgFileBytes(filePathOf(id)), data);
    QCOMPARE(eval(infoOf(id) + ".resourceUrl").toUrl(), QUrl(QString::fromLatin1(m_server->url("/fresh/expiring.bin"))));
    QVERIFY(!eval("App.downloads.expiredDownloads.hasNewExpiredDownloads").toBool());
    removeDownload(id);
}

void TestQmlDialogsDownloads::looks_data()
{
    QTest::addColumn<int>("uiver");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << "light";
    QTest::newRow("v1 dark") << 1 << "dark";
    QTest::newRow("v2 light") << 2 << "light";
    QTest::newRow("v2 dark") << 2 << "dark";
}

// Screenshots of the dialogs in both interface versions and both themes.
void TestQmlDialogsDownloads::looks()
{
    QFETCH(int, uiver);
    QFETCH(QString, theme);
    // The guard is set before the look is changed, so even a change that fails half way is undone.
    // The other cases share this window and expect the first version with the light theme.
    auto restore = qScopeGuard([&] { m_session->setLook(1, "light"); });
    QVERIFY(m_session->setLook(uiver, theme));
    const QString suffix = QString("-v%1-%2").arg(uiver).arg(theme);
    const qint64 id = finishedDownload("/looks/looks-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin",
                                       dlgPayload(2000, 'l'));
    QVERIFY(id >= 0);

    // Each entry pairs a dialog's object name with the way to open it. As every one is closed by
    // Cancel, the download stays unchanged and the same one serves all four. The openers capture
    // by reference and must not outlive this function.
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"DeleteDownloadsDialog", [&] { pressOnList(id, Qt::Key_Delete); }},
        {"RenameDownloadFileDialog", [&] { pressOnList(id, Qt::Key_F2); }},
        {"SchedulerDialog", [&] { eval(QString("appWindow.openScheduler(%1)").arg(id)); }},
        {"StopDownloadDialog", [&] { eval(QString("appWindow.stopDownload([%1])").arg(id)); }},
    };
    // The dialogs are opened one after the other, and each must be closed before the next opens,
    // or its click and picture would meet two dialogs at once. The short wait lets the window
    // draw, and an empty result from screenshot() counts as a failure.
    for (const auto& d : dialogs) {
        d.open();
        QObject* dialog = nullptr;
        QTRY_VERIFY2((dialog = ShellSession::findObject(d.name)), d.name);
        QTest::qWait(100);
        QVERIFY(!ShellSession::screenshot(m_session->window(), QString("dialogs-") + d.name + suffix).isEmpty());
        QVERIFY(dlgClick(dlgShownItem(dialog, "cancelButton")));
        QTRY_VERIFY(!dialog->property("opened").toBool());
    }
    removeDownload(id);
}

// This main function creates no application object, so the one the window needs has to come from
// ShellSession, which initTestCase() prepares before it makes the session.
QTEST_APPLESS_MAIN(TestQmlDialogsDownloads)
#include "tst_qmldialogsdownloads.moc"
