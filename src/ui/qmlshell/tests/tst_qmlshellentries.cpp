// The ways into the window's dialogs: the list's context menu (conversions,
// virus check), the notifications settings' sounds, the merge question's
// skip, and the search field's bulk-add test, each through its real service
// in vlt's module chain, in-process, on an X display of its own.
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "shellsession.h"
#include "shelltestmedia.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// A popup dialog is no QQuickItem, so the search starts at its contentItem; an object without that
// property is searched as an item itself. A null dialog gives null.
QQuickItem* entriesItemIn(QObject* dialog, const QString& objectName)
{
    if (!dialog)
        return nullptr;
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    return ShellSession::visibleItemBelow(content ? content : qobject_cast<QQuickItem*>(dialog), objectName);
}

// Polls by object name until the dialog exists and its `opened` is true. The wait's own result is
// dropped and the condition tested again at the end, so a dialog that exists but never opened also
// gives null, and callers need only one check.
QObject* entriesOpenedDialog(const QString& objectName, int timeoutMs = 5000)
{
    QObject* dialog = nullptr;
    QTest::qWaitFor([&] {
        dialog = ShellSession::findObject(objectName, false);
        return dialog && dialog->property("opened").toBool();
    }, timeoutMs);
    return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
}

// The context menu entry by object name, while its menu shows.
QQuickItem* entriesMenuEntry(QObject* menu, const QString& objectName)
{
    // The entries are reached through the menu's own `count` and `itemAt`, called by name, because
    // the C++ class behind a QML Menu is not public. `entry` starts as null on each turn, so a
    // failed call is simply passed over.
    const int count = menu->property("count").toInt();
    for (int k = 0; k < count; ++k) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, k));
        if (entry && entry->objectName() == objectName)
            return entry;
    }
    return nullptr;
}

}  // namespace

// The cases work on m_session, which init() brings to the downloads page in the classic look
// before each of them. bulkAddTest is the exception: it drops that session and runs a local one
// with settings of its own.
class TestQmlShellEntries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void conversionEntriesFollowTheFiles_data();
    void conversionEntriesFollowTheFiles();
    void convertToMp3FromTheMenuMakesTheFile();
    void virusCheckAsksForAScannerThenRunsIt();
    void customizeSoundsFromTheNotificationsSettings();
    void absentServicesEntriesDoNothing();
    void skippedDuplicateBecomesCurrent();
    void bulkAddTest_data();
    void bulkAddTest();

private:
    ShellSession& session();
    QVariant eval(const QString& expression);
    // Gives the new download's id; callers take a negative value as failure.
    qint64 addFinishedDownload(const QByteArray& path, const QByteArray& body, const QByteArray& contentType);
    // Right-clicks the row that shows `title`; the menu, once it shows.
    QObject* openRowMenu(const QString& title);

    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlShellEntries::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlShellEntries::cleanupTestCase()
{
    // The session goes before the server it downloads from. Left to the destructor it would be the
    // other way round, as members are destroyed last declared first.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

// QtTest runs this before every case and again for every data row, so a case may count on a ready
// window, the downloads page and version 1, whatever the case before it left.
void TestQmlShellEntries::init()
{
    ShellSession::clearQmlWarnings();
    // That test writes its settings before the start, so no shared session is started for it.
    if (QByteArray(QTest::currentTestFunction()) == "bulkAddTest")
        return;
    ShellSession& s = session();
    QVERIFY2(s.isRunning(), qPrintable(s.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(s.isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
    // The classic list: its menu lists disabled entries too.
    eval("uiSettingsTools.settings.uiVersion = 1");
    // The setting is written on one object and read back from another, so the window is given time
    // to follow before a case looks for the classic list.
    QTRY_COMPARE(eval("appWindow.uiver").toInt(), 1);
    s.window()->requestActivate();
}

void TestQmlShellEntries::cleanup()
{
    // m_session is empty here after bulkAddTest, which resets it. QML warnings gathered since
    // init() cleared them fail the case, even when all its own checks passed.
    const QStringList warnings = ShellSession::endCase(m_session);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Has to be called before eval() and the other helpers, which use m_session without a null check;
// init() does so for the cases that share the session.
ShellSession& TestQmlShellEntries::session()
{
    return ShellSession::started(m_session);
}

QVariant TestQmlShellEntries::eval(const QString& expression)
{
    return m_session->eval(expression);
}

qint64 TestQmlShellEntries::addFinishedDownload(const QByteArray& path, const QByteArray& body, const QByteArray& contentType)
{
    return shellTestAddFinishedDownload(*m_session, *m_server, path, body, contentType);
}

// Finds the text item showing the title, right-clicks its centre and waits for the list's
// contextMenu to be a new, opened menu. Null means that the row or the menu did not show within 5
// seconds each.
QObject* TestQmlShellEntries::openRowMenu(const QString& title)
{
    QQuickItem* cell = nullptr;
    QTest::qWaitFor([&] {
        const QList<QQuickItem*> items = ShellSession::itemsWithTextIn(m_session->window()->contentItem(), title, true);
        cell = items.isEmpty() ? nullptr : items.first();
        return cell != nullptr;
    }, 5000);
    if (!cell)
        return nullptr;
    // The property may still hold the menu of an earlier click, so it is noted here and the wait
    // below looks for a different object.
    QObject* before = eval("stackView.currentItem.listView.contextMenu").value<QObject*>();
    // Scene coordinates are what a click on the window takes, hence the mapping from the cell's
    // own.
    const QPoint at = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint();
    QTest::mouseClick(m_session->window(), Qt::RightButton, Qt::NoModifier, at);
    QObject* menu = nullptr;
    QTest::qWaitFor([&] {
        menu = eval("stackView.currentItem.listView.contextMenu").value<QObject*>();
        return menu && menu != before && menu->property("opened").toBool();
    }, 5000);
    return menu && menu->property("opened").toBool() ? menu : nullptr;
}

// The two flags vary on their own: all three media rows can become mp3, while mp4 is offered only
// for the video that is not mp4 yet. So clip.mkv expects both entries enabled, clip.mp4 only the
// mp3 one, and data.bin neither.
void TestQmlShellEntries::conversionEntriesFollowTheFiles_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("mp3");
    QTest::addColumn<bool>("mp4");
    QTest::newRow("audio") << QByteArray("/sound.wav") << QByteArray("audio/wav") << true << false;
    QTest::newRow("video, not mp4") << QByteArray("/clip.mkv") << QByteArray("video/x-matroska") << true << true;
    QTest::newRow("video, mp4 already") << QByteArray("/clip.mp4") << QByteArray("video/mp4") << true << false;
    QTest::newRow("not media") << QByteArray("/data.bin") << QByteArray("application/octet-stream") << false << false;
}

// Both entries are always listed; each is enabled only for downloads it can convert.
void TestQmlShellEntries::conversionEntriesFollowTheFiles()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, mp3);
    QFETCH(bool, mp4);
    // The body is 2048 equal bytes and no real media, so the entries have to be decided without
    // its contents, from such things as the name and the content type.
    const qint64 id = addFinishedDownload(path, QByteArray(2048, 'm'), contentType);
    QVERIFY(id >= 0);
    // The leading slash is cut off to get the row's title: "/clip.mkv" is looked for as
    // "clip.mkv".
    QObject* menu = openRowMenu(QString::fromLatin1(path.mid(1)));
    QVERIFY(menu);
    QQuickItem* toMp3 = entriesMenuEntry(menu, "convertToMp3Entry");
    QQuickItem* toMp4 = entriesMenuEntry(menu, "convertToMp4Entry");
    QVERIFY(toMp3 && toMp4);
    // Listed and enabled are separate matters: `present` must hold for both entries in every row,
    // and only the enabled state follows the data.
    QVERIFY(toMp3->property("present").toBool() && toMp4->property("present").toBool());
    QCOMPARE(toMp3->isEnabled(), mp3);
    QCOMPARE(toMp4->isEnabled(), mp4);
    QMetaObject::invokeMethod(menu, "close");
    // Waits until the list has let go of the menu, so that the next data row does not start with
    // this one still there.
    QTRY_VERIFY(!eval("!!stackView.currentItem.listView.contextMenu").toBool());
}

// The menu's entry opens the converter for the row's download; ffmpeg makes the file.
void TestQmlShellEntries::convertToMp3FromTheMenuMakesTheFile()
{
    // A real tone this time, since the file is actually converted and filler bytes could not be
    // decoded.
    const qint64 id = addFinishedDownload("/menu-tone.wav", shellTestToneWav(), "audio/wav");
    QVERIFY(id >= 0);
    QObject* menu = openRowMenu(QStringLiteral("menu-tone.wav"));
    QVERIFY(menu);
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(m_session->window(), QStringLiteral("entries-context-menu-v1")).isEmpty());
    QQuickItem* entry = entriesMenuEntry(menu, "convertToMp3Entry");
    QVERIFY(entry && entry->isEnabled());
    QVERIFY(ShellSession::clickEnabled(entry));
    QObject* dialog = entriesOpenedDialog(QStringLiteral("Mp3ConverterDialog"));
    QVERIFY2(dialog, "the entry opened no converter");
    // Exactly one id, that of the clicked row: the converter must not pick up other downloads.
    QCOMPARE(dialog->property("ids").toList(), (QVariantList{id}));
    QTemporaryDir out;
    QQuickItem* folder = entriesItemIn(dialog, "folderField");
    QVERIFY(folder);
    // The result goes to a temporary folder, which makes its path known to the check below and
    // removes it when the test returns.
    folder->setProperty("text", out.path());
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    // The spy is attached before the OK click, so even a very quick conversion cannot finish
    // unseen. The signal is named by string because the manager is known here only as a QObject.
    QSignalSpy finished(mgr, SIGNAL(convertTaskFinished(int, QStringList)));
    QTest::qWait(300);
    QVERIFY(ShellSession::click(entriesItemIn(dialog, "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 30000);
    QVERIFY(finished.first().at(1).toStringList().isEmpty());
    // QFileInfo gives size 0 for a file that does not exist, so this one check covers both a
    // missing and an empty result. On failure the message lists what the folder holds instead.
    QVERIFY2(QFileInfo(out.filePath(QStringLiteral("menu-tone.mp3"))).size() > 0,
             qPrintable(QDir(out.path()).entryList(QDir::Files).join(',')));

    // The version-2 menu of the same row, for a look.
    QVERIFY(m_session->setLook(2));
    QVERIFY(openRowMenu(QStringLiteral("menu-tone.wav")));
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(m_session->window(), QStringLiteral("entries-context-menu-v2")).isEmpty());
    // The menu is closed while the version-2 list that owns it is still the current one; after
    // setLook(1) the same expression would reach another list.
    QMetaObject::invokeMethod(eval("stackView.currentItem.listView.contextMenu").value<QObject*>(), "close");
    QVERIFY(m_session->setLook(1));
    // The version-2 list goes with its deferred deletions.
    QTest::qWait(300);
}

// Without a scanner the entry leads to the notice (and from there to the
// settings); with one configured it runs the scanner on the file.
void TestQmlShellEntries::virusCheckAsksForAScannerThenRunsIt()
{
    const qint64 id = addFinishedDownload("/scan-me.bin", QByteArray(4096, 's'), "application/octet-stream");
    QVERIFY(id >= 0);
    // Emptied first, so that the first half starts without a scanner whatever the settings held
    // before.
    eval("App.settings.dmcore.setValue(27, \"\"); App.settings.dmcore.setValue(28, \"\")");
    QObject* menu = openRowMenu(QStringLiteral("scan-me.bin"));
    QVERIFY(menu);
    QQuickItem* entry = entriesMenuEntry(menu, "virusCheckEntry");
    QVERIFY(entry && entry->isEnabled());
    QVERIFY(ShellSession::clickEnabled(entry));
    QObject* notice = entriesOpenedDialog(QStringLiteral("AntivirusSettingsDialog"));
    QVERIFY2(notice, "no notice without a scanner");
    QVERIFY(eval("appWindow.modalDialogOpened").toBool());
    QTest::qWait(300);
    QVERIFY(ShellSession::click(entriesItemIn(notice, "cancelButton")));
    QTRY_VERIFY(!notice->property("opened").toBool());

    // The scanner is a shell script that appends its arguments to a file named "scanned" beside
    // itself. printf repeats its format for each argument, so every argument gets a line of its
    // own, and one with spaces would still be one line.
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("scan")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/scanned\"\n");
    // Closed before it is run: that flushes the text, and Linux refuses to execute a file that is
    // still open for writing. The execute bit is added afterwards because a newly created file
    // does not have it.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    // Setting 28 takes the script's path and 29 its arguments. QString::arg() replaces only
    // numbered markers, so `%path%` passes through untouched and is left for the application to
    // fill in.
    eval(QStringLiteral("App.settings.dmcore.setValue(28, \"%1\"); App.settings.dmcore.setValue(29, \"--file %path%\")")
             .arg(script.fileName()));
    QTRY_VERIFY(eval("App.settings.dmcore.value(28) !== \"\"").toBool());
    menu = openRowMenu(QStringLiteral("scan-me.bin"));
    QVERIFY(menu);
    entry = entriesMenuEntry(menu, "virusCheckEntry");
    QVERIFY(entry && entry->isEnabled());
    QVERIFY(ShellSession::clickEnabled(entry));
    const QString scanned = bin.filePath(QStringLiteral("scanned"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(scanned), 20000);
    // The shell creates the file before printf writes to it, so its existence alone does not mean
    // the lines are there. The pause also gives a wrongly opened notice time to show.
    QTest::qWait(300);
    QVERIFY(!ShellSession::findObject(QStringLiteral("AntivirusSettingsDialog"), false)->property("opened").toBool());
    QFile lines(scanned);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QString path = eval(QStringLiteral("App.downloads.infos.info(%1).destinationPath + \"/scan-me.bin\"").arg(id)).toString();
    // The whole content is compared. As the script appends, a second run would leave four lines
    // instead of two and fail here.
    QCOMPARE(QString::fromUtf8(lines.readAll()).split('\n', Qt::SkipEmptyParts), (QStringList{"--file", path}));
    // The script disappears with its temporary folder, so the settings must not go on pointing to
    // it.
    eval("App.settings.dmcore.setValue(28, \"\"); App.settings.dmcore.setValue(29, \"\")");
}

void TestQmlShellEntries::customizeSoundsFromTheNotificationsSettings()
{
    eval("appWindow.openSettings()");
    QTRY_COMPARE(eval("stackView.currentItem.pageName").toString(), QStringLiteral("SettingsPage"));
    QQuickItem* button = nullptr;
    // The assignment sits inside the polled condition, so the lookup is repeated until the page
    // has made the button.
    QTRY_VERIFY((button = ShellSession::visibleItemNamed(QStringLiteral("customizeSoundsButton"))));
    // Brought into the page's view first.
    QQuickItem* page = eval("stackView.currentItem").value<QQuickItem*>();
    QQuickItem* flick = nullptr;
    // Climbs from the button to its nearest flickable ancestor, stopping at the page. The test is
    // by class name because QQuickFlickable is a private class; inherits() also accepts types
    // derived from it.
    for (QQuickItem* item = button->parentItem(); item && item != page && !flick; item = item->parentItem())
        if (item->inherits("QQuickFlickable"))
            flick = item;
    QVERIFY(flick);
    // Measured in the flickable's content, so the value does not depend on how far the page is
    // scrolled now. The button's top is then put at mid-height: at y 900 in a view 600 high,
    // contentY becomes 600. Near the top, say at y 100, the result of -200 is raised to 0.
    const qreal y = button->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    flick->setProperty("contentY", qMax(0.0, y - flick->height() / 2));
    QTest::qWait(200);
    QVERIFY(ShellSession::click(button));
    QObject* dialog = entriesOpenedDialog(QStringLiteral("CustomizeSoundsDialog"));
    QVERIFY2(dialog, "the button opened no dialog");
    QVERIFY(ShellSession::waitForText(QStringLiteral("Download completed"), 3000));
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(m_session->window(), QStringLiteral("entries-customize-sounds")).isEmpty());
    QVERIFY(ShellSession::click(entriesItemIn(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // Leaves the settings page again, as init() expects the downloads page for the next case.
    eval("stackView.pop()");
    QTRY_VERIFY(eval("stackView.currentItem.pageName !== \"SettingsPage\"").toBool());
}

// The main menu's entries call these; without the services nothing opens and nothing warns.
void TestQmlShellEntries::absentServicesEntriesDoNothing()
{
    for (const char* call : {"openSubmitBugReportDialog", "openCreatePortableVersionDialog"}) {
        QVERIFY2(eval(QStringLiteral("typeof appWindow.%1 === \"function\"").arg(call)).toBool(), call);
        eval(QStringLiteral("appWindow.%1()").arg(call));
    }
    QTest::qWait(300);
    // What to expect is read from the running application, so the case holds with or without each
    // service: a dialog must be open exactly when its service is there.
    const bool reporter = eval("!!App.bugReporter").toBool();
    const bool portable = eval("appWindow.portableSupported && !!App.portableVersionCreator").toBool();
    QObject* bug = ShellSession::findObject(QStringLiteral("SubmitBugReportDialog"), false);
    QObject* copy = ShellSession::findObject(QStringLiteral("CreatePortableDialog"), false);
    // A dialog that was never created counts as closed, which is right when its service is absent.
    QCOMPARE(bug && bug->property("opened").toBool(), reporter);
    QCOMPARE(copy && copy->property("opened").toBool(), portable);
    QCOMPARE(eval("appWindow.modalDialogOpened").toBool(), reporter || portable);
}

// "Skip" on the question about a duplicate makes the existing download the
// current row, showing it again when a filter had hidden it.
void TestQmlShellEntries::skippedDuplicateBecomesCurrent()
{
    m_server->serveFile("/existing.bin", QByteArray(3000, 'x'));
    m_server->serveFile("/other.bin", QByteArray(2000, 'o'));
    const qint64 existing = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url("/existing.bin"))));
    QVERIFY(existing >= 0);
    // The order matters: the second download added is expected to become the current one, so that
    // the later change to the first can be told from the starting state.
    m_session->addBuiltDownload(existing, false);
    const qint64 other = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url("/other.bin"))));
    QVERIFY(other >= 0);
    m_session->addBuiltDownload(other, false);
    QTRY_VERIFY(eval(QStringLiteral("App.downloads.model.indexById(%1) >= 0").arg(other)).toBool());
    QTRY_COMPARE(eval("stackView.currentItem.selectedDownloadsTools.currentDownloadId").toLongLong(), other);
    // Taken before the filter hides a row. The last check compares with it, and so proves both
    // that the filter is gone and that the duplicate added no row.
    const int rowsBefore = eval("App.downloads.model.rowCount").toInt();
    eval("App.downloads.model.downloadsTitleFilter = \"other\"");
    // Index -1 shows that the existing download is really hidden, without which its return would
    // prove nothing.
    QTRY_COMPARE(eval(QStringLiteral("App.downloads.model.indexById(%1)").arg(existing)).toInt(), -1);

    // Built and added at once, as a silent download is: the build meets the existing one.
    eval(QStringLiteral("(function() { const r = App.downloads.newDownloadsRequests.createRequest(\"%1\", \"\"); "
                        "App.downloads.creator.create(r); App.downloads.creator.add(r.id, true); })()")
             .arg(QString::fromLatin1(m_server->url("/existing.bin"))));
    QObject* dialog = entriesOpenedDialog(QStringLiteral("MergeDownloadsDialog"), 15000);
    QVERIFY2(dialog, "the duplicate asked nothing");
    QCOMPARE(dialog->property("existingDownloadId").toLongLong(), existing);
    // Which way the question ended, for the failure below.
    QSignalSpy madeCurrent(dialog, SIGNAL(makeCurrentRequested(double)));
    // Counted along with the other spy because the question can end in two ways, by the click or
    // by the engine taking it back, and a closed dialog alone does not tell which.
    QSignalSpy withdrawn(eval("App.downloads.mergeOptionsChooser").value<QObject*>(),
                         SIGNAL(gotAbortMergeRequest(qlonglong, qlonglong)));
    QTest::qWait(300);
    const bool openAtClick = dialog->property("opened").toBool();
    QVERIFY(ShellSession::click(entriesItemIn(dialog, "okButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // A plain wait instead of a QTRY macro, which would leave the function at once on failure,
    // before the state below could be collected.
    const bool current = QTest::qWaitFor(
        [&] { return eval("stackView.currentItem.selectedDownloadsTools.currentDownloadId").toLongLong() == existing; },
        5000);
    // What the list shows when it is not so, for a failure seen once in 200 runs.
    const QString state = QStringLiteral("current %1, model's current %2, filter \"%3\", rows %4, existing at %5; "
                                         "open at the click %6, skip asked to make it current %7 time(s), "
                                         "withdrawn by the engine %8 time(s), its record known %9")
                              .arg(eval("stackView.currentItem.selectedDownloadsTools.currentDownloadId").toString(),
                                   eval("App.downloads.model.currentDownloadId").toString(),
                                   eval("App.downloads.model.downloadsTitleFilter").toString(),
                                   eval("App.downloads.model.rowCount").toString(),
                                   eval(QStringLiteral("App.downloads.model.indexById(%1)").arg(existing)).toString(),
                                   openAtClick ? QStringLiteral("yes") : QStringLiteral("no"))
                              .arg(madeCurrent.count())
                              .arg(withdrawn.count())
                              .arg(eval(QStringLiteral("!!App.downloads.infos.info(%1)").arg(existing)).toString());
    QVERIFY2(current, qPrintable(state));
    // The model must agree with the page's selection tools, which the wait above asked; the two
    // are read separately.
    QCOMPARE(eval("App.downloads.model.currentDownloadId").toLongLong(), existing);
    QCOMPARE(eval("App.downloads.model.downloadsTitleFilter").toString(), QString());
    QVERIFY(eval(QStringLiteral("App.downloads.model.indexById(%1) >= 0").arg(existing)).toBool());
    // Time for a wrongly added row to turn up before the rows are counted.
    QTest::qWait(500);
    QCOMPARE(eval("App.downloads.model.rowCount").toInt(), rowsBefore);
}

void TestQmlShellEntries::bulkAddTest_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("version");
    QTest::newRow("no address (the default)") << false << 1;
    QTest::newRow("loopback address, classic toolbar") << true << 1;
    QTest::newRow("loopback address, new toolbar") << true << 2;
}

// "add_many_downloads" and Enter in the search field: without an address
// nothing is added; with one, 101 downloads, each requested only once the
// one before it was created.
void TestQmlShellEntries::bulkAddTest()
{
    QFETCH(bool, configured);
    QFETCH(int, version);
    // The address has to be in the settings before start(), so the test needs a session of its
    // own, and the shared one is ended first.
    m_session.reset();
    WwwTestServer server;
    QMutex mutex;
    // The moment the server first heard of each number.
    QMap<int, qint64> firstRequestAt;
    server.route("/many.bin", [&](const WwwTestServer::Request& request) {
        // "/many.bin?n=5" gives 5. A request without a number gives 0, which the check of the
        // lowest key at the end would catch.
        const int number = QUrlQuery(QUrl(QString::fromLatin1(request.path)).query()).queryItemValue("n").toInt();
        {
            QMutexLocker lock(&mutex);
            // One download may ask for its address several times; only the first request tells
            // when it began, so later ones must not overwrite it.
            if (!firstRequestAt.contains(number))
                firstRequestAt.insert(number, ShellSession::clockMs());
        }
        return WwwTestServer::fileResponse(request, QByteArray(512, 'b'), "\"b1\"");
    });
    ShellSession s;
    QVariantMap ini{{QStringLiteral("uiVersion"), version}};
    // Without an address the key is left out altogether, so that row tests the application's own
    // default.
    if (configured)
        ini.insert(QStringLiteral("Addresses/bulkAddTestUrl"), QString::fromLatin1(server.url("/many.bin")));
    ShellSession::writeIni(s.iniPath(), ini);
    QVERIFY2(s.start(), qPrintable(s.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(s.isUiReady(), 20000);
    QTRY_COMPARE(s.eval("appWindow.uiver").toInt(), version);
    QTRY_VERIFY(s.showsDownloadsPage());
    s.window()->requestActivate();
    QObject* creator = s.facadeDownloads()->property("creator").value<QObject*>();
    QVERIFY(creator);
    auto* buildAndAdd = qobject_cast<AbstractUiDownloadBuildAndAdd*>(creator);
    QVERIFY(buildAndAdd);
    QSignalSpy added(creator, SIGNAL(added(qlonglong,bool)));
    // When each download was created, in order.
    QList<qint64> createdAt;
    // The spy keeps the signal's arguments but not the time, hence this second connection. It
    // reads the same clock as the route handler, which makes the two times comparable.
    QObject::connect(buildAndAdd, &AbstractUiDownloadBuildAndAdd::added, &server,
                     [&createdAt](qlonglong, bool) { createdAt.append(ShellSession::clockMs()); });

    // Keys reach only an active window, and a loaded machine activates it late.
    QTRY_VERIFY(s.window()->isActive());
    // Version 1 is brought to its search field by Ctrl+F, version 2 by a click on the field. Both
    // must end with the field having the focus, or the typed keys would go elsewhere.
    if (version == 1) {
        QTest::keyClick(s.window(), Qt::Key_F, Qt::ControlModifier);
    }
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = ShellSession::visibleItemNamed(QStringLiteral("searchField"))));
    if (version == 2)
        QVERIFY(ShellSession::click(field));
    QTRY_VERIFY(field->hasActiveFocus());
    for (const char c : QByteArray("add_many_downloads"))
        QTest::keyClick(s.window(), c);
    // All the characters must have arrived before Enter, since only the complete word is the
    // command.
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("add_many_downloads"));
    QTest::keyClick(s.window(), Qt::Key_Return);
    AbstractUiDownloadsModel* model = s.downloadsModel();
    if (!configured) {
        // Nothing happening gives no signal to wait for, so a fixed time passes before the three
        // counts are checked to be zero.
        QTest::qWait(2000);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(added.count(), 0);
        QCOMPARE(server.requests().size(), 0);
        return;
    }
    // The command is no search: the field is emptied and the list unfiltered.
    QTRY_COMPARE(field->property("text").toString(), QString());
    // The downloads come one after another, hence the long limit of two minutes for all of them.
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 101, 120000);
    // A further second, so that a 102nd download would be noticed.
    QTest::qWait(1000);
    QCOMPARE(added.count(), 101);
    QCOMPARE(s.eval("App.downloads.model.downloadsTitleFilter").toString(), QString());
    QCOMPARE(model->rowCount(), 101);
    QMutexLocker lock(&mutex);
    // 101 different numbers with 1 as the lowest and 101 as the highest leave no room for a gap or
    // a stray number.
    QCOMPARE(firstRequestAt.keys().size(), 101);
    QCOMPARE(firstRequestAt.firstKey(), 1);
    QCOMPARE(firstRequestAt.lastKey(), 101);
    // createdAt counts from 0, so download n is at n - 1 and the one before it at n - 2: number 2
    // is compared with entry 0, number 101 with entry 99. Number 1 has none before it.
    for (int number = 2; number <= 101; ++number)
        QVERIFY2(firstRequestAt.value(number) >= createdAt.at(number - 2),
                 qPrintable(QStringLiteral("download %1 was asked for before %2 was created").arg(number).arg(number - 1)));
}

// Unlike QTEST_MAIN, this main creates no application object of its own.
QTEST_APPLESS_MAIN(TestQmlShellEntries)
#include "tst_qmlshellentries.moc"
