// "New download" for what the first version of the dialog did not show: the
// links of a batch, the files of a download, its options and a server that
// cannot resume; in vlt's module chain, in-process, fed by loopback servers.
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "appmodule/appmodule.h"
#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "cppqmlmodule.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// The shown item of that name in the main window (its popups included).
QQuickItem* tuneShown(const QString& name)
{
    if (auto* item = qobject_cast<QQuickItem*>(ShellSession::findObject(name)))
        return item;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            if (QQuickItem* found = ShellSession::visibleItemBelow(quick->contentItem()->parentItem() ? quick->contentItem()->parentItem()
                                                                                       : quick->contentItem(), name))
                return found;
    return nullptr;
}

QByteArray tunePayload(int size, char first = 'a')
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(first + i % 26);
    return data;
}

} // namespace

class TestQmlDialogsNew : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tuneFilesLoad_data();
    void tuneFilesLoad();
    void batchOfTwoLinks_data();
    void batchOfTwoLinks();
    void serverWithoutRanges_data();
    void serverWithoutRanges();
    void dateAddedToTheName_data();
    void dateAddedToTheName();
    void versionAndLanguage_data();
    void versionAndLanguage();
    void mediaBatch();
    void playAsSoonAsPossible_data();
    void playAsSoonAsPossible();
    void scheduleChosenInTheDialog_data();
    void scheduleChosenInTheDialog();

private:
    QVariant eval(const QString& expression);
    QObject* dialogOf(const QString& place) { return eval(place + ".dialog").value<QObject*>(); }
    // Links pasted into the window, as a user does; "New download" once built.
    QObject* pasteAndTune(const QStringList& urls);
    bool showsBatchRows();

    std::unique_ptr<ShellSession> m_session;
    bool m_sessionShared = false;
    std::unique_ptr<WwwTestServer> m_server;
};

void TestQmlDialogsNew::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
}

void TestQmlDialogsNew::cleanupTestCase()
{
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlDialogsNew::init()
{
    ShellSession::clearQmlWarnings();
    // The files-load rows each only make one file: they share a session.
    const bool sharing = qstrcmp(QTest::currentTestFunction(), "tuneFilesLoad") == 0;
    if (sharing && m_session && m_sessionShared)
        return;
    m_session.reset();
    m_sessionShared = sharing;
    m_session = std::make_unique<ShellSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
}

void TestQmlDialogsNew::cleanup()
{
    QTest::qWait(50);
    const QStringList warnings = ShellSession::qmlWarnings();
    if (!m_sessionShared)
        m_session.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QVariant TestQmlDialogsNew::eval(const QString& expression)
{
    return m_session->eval(expression);
}

QObject* TestQmlDialogsNew::pasteAndTune(const QStringList& urls)
{
    QGuiApplication::clipboard()->setText(urls.join('\n'));
    QMetaObject::invokeMethod(m_session->module()->cppQmlModule()->app(), "pasteUrlsFromClipboard");
    if (!QTest::qWaitFor([&] { return eval("tuneDownloadDialog.opened").toBool(); }, 15000)) {
        qWarning().noquote() << "no new-download dialog;" << ShellSession::qmlWarningsText();
        return nullptr;
    }
    return dialogOf("tuneDownloadDialog");
}

// Whether the batch's list shows rows 1 and 2, given a moment; when not, what
// the dialog and its list hold goes to the output, for a failure seen once.
bool TestQmlDialogsNew::showsBatchRows()
{
    if (QTest::qWaitFor([] { return tuneShown("batchItem1") && tuneShown("batchItem2"); }, 5000))
        return true;
    const QObject* list = ShellSession::findObject(QStringLiteral("batchList"), false);
    qWarning() << "batch rows missing: downloads" << eval("tuneDownloadDialog.dialog.downloadCount")
               << "children" << eval("tuneDownloadDialog.dialog.batchChildren.length") << "list rows"
               << (list ? list->property("count") : QVariant()) << "list height"
               << (list ? list->property("height") : QVariant()) << "standalone"
               << eval("tuneDownloadDialog.standalone");
    return false;
}

void TestQmlDialogsNew::tuneFilesLoad_data()
{
    QTest::addColumn<QString>("file");
    QStringList files = ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/desktop/Dialogs/TuneDialogElements")});
    files.prepend(QStringLiteral("Dialogs/TuneAndAddDownloadDialog.qml"));
    for (const QString& file : std::as_const(files))
        QTest::newRow(qPrintable(file)) << file;
}

// Over the real facade, with no download behind them: nothing warns.
void TestQmlDialogsNew::tuneFilesLoad()
{
    QFETCH(QString, file);
    const QString error = m_session->instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlDialogsNew::batchOfTwoLinks_data()
{
    QTest::addColumn<bool>("leaveSecondOut");
    QTest::newRow("both") << false;
    QTest::newRow("second left out") << true;
}

void TestQmlDialogsNew::batchOfTwoLinks()
{
    QFETCH(bool, leaveSecondOut);
    const QByteArray first = tunePayload(3000, 'a');
    const QByteArray second = tunePayload(5000, 'k');
    const QByteArray prefix = "/batch-" + QByteArray::number(leaveSecondOut) + "/";
    m_server->serveFile(prefix + "first.bin", first);
    m_server->serveFile(prefix + "second.bin", second);
    const QString firstUrl = QString::fromLatin1(m_server->url(prefix + "first.bin"));
    const QString secondUrl = QString::fromLatin1(m_server->url(prefix + "second.bin"));
    QObject* tune = pasteAndTune({firstUrl, secondUrl});
    QVERIFY(tune);

    // Both links are listed, each with its own check box; a batch has a title, no file name.
    QVERIFY(tuneShown("titleField"));
    QVERIFY(!tuneShown("fileNameField"));
    QCOMPARE(tuneShown("batchCountText")->property("text").toString(),
             QStringLiteral("Downloads: 2 of 2 selected"));
    QVERIFY(showsBatchRows());
    QQuickItem* one = tuneShown("batchItem1");
    QQuickItem* two = tuneShown("batchItem2");
    QStringList shown{one->property("text").toString(), two->property("text").toString()};
    shown.sort();
    QVERIFY2(shown.at(0).endsWith("first.bin") && shown.at(1).endsWith("second.bin"), qPrintable(shown.join(", ")));
    QVERIFY(tuneShown("sizeText")->property("text").toString().contains("Unknown"));
    QVERIFY(!tuneShown("noResumeSupportText"));
    QQuickItem* secondBox = one->property("text").toString().endsWith("second.bin") ? one : two;
    if (leaveSecondOut) {
        QVERIFY(ShellSession::click(secondBox));
        QTRY_COMPARE(tuneShown("batchCountText")->property("text").toString(),
                     QStringLiteral("Downloads: 1 of 2 selected"));
        // Leaving every link out leaves nothing to add.
        QQuickItem* firstBox = secondBox == one ? two : one;
        QVERIFY(ShellSession::click(firstBox));
        QTRY_VERIFY(!tuneShown("okButton")->isEnabled());
        QVERIFY(ShellSession::click(firstBox));
        QTRY_VERIFY(tuneShown("okButton")->isEnabled());
    }
    ShellSession::screenshot(m_session->window(), "dialogs-new-batch-" + QString::number(leaveSecondOut));

    const QString folder = m_session->homePath() + "/batch target";
    QQuickItem* where = tuneShown("folderField");
    where->setProperty("text", folder);
    QTRY_VERIFY(tuneShown("okButton")->isEnabled());
    QVERIFY(ShellSession::click(tuneShown("okButton")));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());

    // What was listed and kept is downloaded, each file whole; what was left out is not.
    auto fileUnder = [&](const QString& name) {
        QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!fileUnder("first.bin").isEmpty(), 20000);
    QFile firstFile(fileUnder("first.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(firstFile.size() == first.size(), 20000);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QCOMPARE(firstFile.readAll(), first);
    if (leaveSecondOut) {
        QTest::qWait(500);
        QVERIFY(fileUnder("second.bin").isEmpty());
        for (const WwwTestServer::Request& request : m_server->requests())
            QVERIFY2(!request.path.endsWith(prefix + "second.bin"), request.method.constData());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!fileUnder("second.bin").isEmpty(), 20000);
        QFile secondFile(fileUnder("second.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(secondFile.size() == second.size(), 20000);
        QVERIFY(secondFile.open(QIODevice::ReadOnly));
        QCOMPARE(secondFile.readAll(), second);
    }
}

void TestQmlDialogsNew::serverWithoutRanges_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::newRow("ranges") << true;
    QTest::newRow("no ranges") << false;
}

void TestQmlDialogsNew::serverWithoutRanges()
{
    QFETCH(bool, ranges);
    const QByteArray path = "/resume/" + QByteArray(ranges ? "yes" : "no") + ".bin";
    const QByteArray data = tunePayload(4000);
    if (ranges) {
        m_server->serveFile(path, data);
    } else {
        // Ranges asked for are ignored: every answer is the whole file.
        m_server->route(path, [data](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.headers = {{"Content-Type", "application/octet-stream"}};
            response.body = data;
            return response;
        });
    }
    QObject* tune = pasteAndTune({QString::fromLatin1(m_server->url(path))});
    QVERIFY(tune);
    QCOMPARE(bool(tuneShown("noResumeSupportText")), !ranges);
    // Nothing this download lacks is offered.
    for (const char* hidden : {"batchCountText", "filesList", "addDateCheckBox", "playAsapCheckBox", "fileTypeCombo",
                               "videoQualityCombo", "languageCombo", "subtitlesCheckBox"})
        QVERIFY2(!tuneShown(hidden), hidden);
    ShellSession::screenshot(m_session->window(), QString("dialogs-new-resume-") + (ranges ? "yes" : "no"));
    QVERIFY(ShellSession::click(tuneShown("cancelButton")));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlDialogsNew::dateAddedToTheName_data()
{
    QTest::addColumn<bool>("addDate");
    QTest::newRow("date added") << true;
    QTest::newRow("date taken off again") << false;
}

// A media download knows when its clip was published; the option puts that
// date before the name, and the added download is stored under that name.
void TestQmlDialogsNew::dateAddedToTheName()
{
    QFETCH(bool, addDate);
    const QByteArray path = "/media/" + QByteArray(addDate ? "dated" : "undated");
    m_server->serveFile(path, tunePayload(4096));
    QByteArray link = m_server->url(path);
    link.replace("http://", "vltmedia://");
    QObject* tune = pasteAndTune({QString::fromLatin1(link)});
    QVERIFY(tune);
    QQuickItem* name = tuneShown("fileNameField");
    QCOMPARE(name->property("text").toString(), QStringLiteral("clip.mp4"));
    QQuickItem* box = tuneShown("addDateCheckBox");
    QVERIFY(box);
    QVERIFY(!box->property("checked").toBool());
    QString dated = QStringLiteral("clip.mp4");
    prependDateToFileName(dated, QDate(2025, 3, 4));
    QVERIFY(ShellSession::click(box));
    QTRY_COMPARE(name->property("text").toString(), dated);
    ShellSession::screenshot(m_session->window(), "dialogs-new-date-" + QString::number(addDate));
    if (!addDate) {
        QVERIFY(ShellSession::click(box));
        QTRY_COMPARE(name->property("text").toString(), QStringLiteral("clip.mp4"));
    }
    QSignalSpy added(eval("App.downloads.creator").value<QObject*>(), SIGNAL(added(qlonglong,bool)));
    QVERIFY(ShellSession::click(tuneShown("laterButton")));
    QTRY_COMPARE(added.count(), 1);
    const QString info = QString("App.downloads.infos.info(%1)").arg(added.first().first().toLongLong());
    QTRY_COMPARE(eval(info + ".fileInfo(0).path").toString(), addDate ? dated : QStringLiteral("clip.mp4"));
}

void TestQmlDialogsNew::versionAndLanguage_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("uiVersion");
    QTest::newRow("quality") << "videoQualityCombo" << 1;
    QTest::newRow("language") << "languageCombo" << 2;
}

// A clip in two versions, one per language: both are offered with the engine's
// choice as the current one; choosing the other quality or language gives the
// other version's name and size, and the download is added with it.
void TestQmlDialogsNew::versionAndLanguage()
{
    QFETCH(QString, combo);
    QFETCH(int, uiVersion);
    QObject* uiSettings = m_session->window()->property("uiSettingsTools").value<QObject*>();
    QVERIFY(uiSettings && uiSettings->property("settings").value<QObject*>()->setProperty("uiVersion", uiVersion));
    QTRY_COMPARE(m_session->window()->property("uiver").toInt(), uiVersion);
    const QByteArray path = "/media/versions-" + combo.toLatin1();
    m_server->serveFile(path, tunePayload(4096));
    QByteArray link = m_server->url(path);
    link.replace("http://", "vltmedia://");
    QObject* tune = pasteAndTune({QString::fromLatin1(link)});
    QVERIFY(tune);
    QQuickItem* chooser = tuneShown(combo);
    QVERIFY(chooser);
    QCOMPARE(chooser->property("count").toInt(), 2);
    // The engine starts from the version nearest the preferred 1080p.
    QCOMPARE(tuneShown("fileNameField")->property("text").toString(), QStringLiteral("clip-hd.mp4"));
    if (combo == "languageCombo")
        QCOMPARE(chooser->property("currentText").toString(), QStringLiteral("German"));
    else
        QVERIFY2(chooser->property("currentText").toString().contains("1080"), qPrintable(chooser->property("currentText").toString()));
    ShellSession::screenshot(m_session->window(), "dialogs-new-versions-" + combo);
    QVERIFY(!tuneShown("batchVideoQualityCombo") && !tuneShown("batchLanguageCombo"));

    // The other entry, as a user's choice from the list: the other version's name and size.
    QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 1 - chooser->property("currentIndex").toInt()));
    QTRY_COMPARE(tuneShown("fileNameField")->property("text").toString(), QStringLiteral("clip.mp4"));
    QTRY_COMPARE(tuneShown("sizeText")->property("text").toString(), QStringLiteral("Size: 4 KB"));
    if (combo == "languageCombo")
        QTRY_COMPARE(chooser->property("currentText").toString(), QStringLiteral("English"));
    QSignalSpy added(eval("App.downloads.creator").value<QObject*>(), SIGNAL(added(qlonglong,bool)));
    QVERIFY(ShellSession::click(tuneShown("laterButton")));
    QTRY_COMPARE(added.count(), 1);
    const QString info = QString("App.downloads.infos.info(%1)").arg(added.first().first().toLongLong());
    QTRY_COMPARE(eval(info + ".fileInfo(0).path").toString(), QStringLiteral("clip.mp4"));
}

// A batch of media links offers what every link of it takes: a preferred
// quality and language instead of one download's versions.
void TestQmlDialogsNew::mediaBatch()
{
    QStringList links;
    for (const QByteArray path : {QByteArray("/media/batch-a"), QByteArray("/media/batch-b")}) {
        m_server->serveFile(path, tunePayload(4096));
        links << QString::fromLatin1(m_server->url(path)).replace("http://", "vltmedia://");
    }
    QObject* tune = pasteAndTune(links);
    QVERIFY(tune);
    QVERIFY(showsBatchRows());
    for (const char* shown : {"batchVideoQualityCombo", "batchLanguageCombo", "fileTypeCombo", "addDateCheckBox"})
        QVERIFY2(tuneShown(shown), shown);
    for (const char* hidden : {"videoQualityCombo", "languageCombo", "fileNameField", "playAsapCheckBox"})
        QVERIFY2(!tuneShown(hidden), hidden);
    QCOMPARE(tuneShown("batchVideoQualityCombo")->property("currentText").toString(), QStringLiteral("1080p"));
    QCOMPARE(tuneShown("batchLanguageCombo")->property("currentText").toString(), QStringLiteral("Default"));
    // Subtitles in a language of the known ones: one choice, not a box per language.
    QVERIFY(ShellSession::click(tuneShown("subtitlesCheckBox")));
    QTRY_VERIFY(tuneShown("subtitlesLanguageCombo"));
    QCOMPARE(tuneShown("subtitlesLanguageCombo")->property("currentText").toString(), QStringLiteral("Default"));
    QVERIFY(qobject_cast<QQuickItem*>(tune)->height() < m_session->window()->height());
    ShellSession::screenshot(m_session->window(), "dialogs-new-media-batch");
    QVERIFY(ShellSession::click(tuneShown("cancelButton")));
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlDialogsNew::playAsSoonAsPossible_data()
{
    QTest::addColumn<bool>("play");
    QTest::newRow("chosen") << true;
    QTest::newRow("left off") << false;
}

// Offered only where the download can do it; the choice is the added download's flag.
void TestQmlDialogsNew::playAsSoonAsPossible()
{
    QFETCH(bool, play);
    const QByteArray path = "/media/playasap-" + QByteArray::number(play);
    m_server->serveFile(path, tunePayload(4096));
    QObject* tune = pasteAndTune({QString::fromLatin1(m_server->url(path)).replace("http://", "vltmedia://")});
    QVERIFY(tune);
    QQuickItem* box = tuneShown("playAsapCheckBox");
    QVERIFY(box);
    QVERIFY(!box->property("checked").toBool());
    if (play)
        QVERIFY(ShellSession::click(box));
    QSignalSpy added(eval("App.downloads.creator").value<QObject*>(), SIGNAL(added(qlonglong,bool)));
    QVERIFY(ShellSession::click(tuneShown("laterButton")));
    QTRY_COMPARE(added.count(), 1);
    const QString flags = QString("App.downloads.infos.info(%1).flags").arg(added.first().first().toLongLong());
    constexpr quint64 enabled = 0x40000000;
    QTRY_COMPARE(bool(eval(flags).toULongLong() & enabled), play);
    QVERIFY(eval(flags).toULongLong() & 0x20000000);
}

void TestQmlDialogsNew::scheduleChosenInTheDialog_data()
{
    QTest::addColumn<bool>("engineDefault");
    QTest::addColumn<bool>("checkInDialog");
    QTest::newRow("chosen in the dialog") << false << true;
    QTest::newRow("engine default cleared in the dialog") << true << false;
    QTest::newRow("engine default kept") << true << true;
}

void TestQmlDialogsNew::scheduleChosenInTheDialog()
{
    QFETCH(bool, engineDefault);
    QFETCH(bool, checkInDialog);
    // Two and three days from today: a window closed all through the case. In
    // an open one the download would run and finish, and a finished
    // download's schedule goes.
    const int today = QDate::currentDate().dayOfWeek() - 1;
    const int firstDay = (today + 2) % 7, secondDay = (today + 3) % 7;
    const int closedDays = (1 << firstDay) | (1 << secondDay);
    if (engineDefault) {
        // 01:00 to 02:00 on those days, for every new download.
        eval(QString("App.settings.dmcore.setValue(51, App.settings.fromSchedule(%1, 60, 120))").arg(closedDays));
        eval("App.settings.dmcore.setValue(50, App.settings.fromBool(true))");
    }
    const QByteArray path = "/scheduled/" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".bin";
    m_server->serveFile(path, tunePayload(2000));
    QObject* tune = pasteAndTune({QString::fromLatin1(m_server->url(path))});
    QVERIFY(tune);
    QQuickItem* box = tuneShown("schedulerCheckBox");
    QVERIFY(box);
    QCOMPARE(box->property("checked").toBool(), engineDefault);
    if (box->property("checked").toBool() != checkInDialog)
        QVERIFY(ShellSession::click(box));
    QTRY_COMPARE(bool(tuneShown("schedulerBlock")), checkInDialog);
    int days = closedDays, fromTime = 60, toTime = 120;
    if (checkInDialog && !engineDefault) {
        // No day: nothing can be scheduled, and OK waits.
        QObject* block = tuneShown("schedulerBlock");
        for (int day = 0; day < 7; ++day)
            QVERIFY(ShellSession::click(tuneShown("schedulerDay" + QString::number(day))));
        QTRY_VERIFY(tuneShown("schedulerNoDaysText"));
        QVERIFY(!tuneShown("okButton")->isEnabled());
        ShellSession::screenshot(m_session->window(), "dialogs-new-scheduler-no-days");
        QVERIFY(ShellSession::click(tuneShown("schedulerDay" + QString::number(firstDay))));
        QVERIFY(ShellSession::click(tuneShown("schedulerDay" + QString::number(secondDay))));
        block->setProperty("fromTime", 22 * 60);
        // The end of the day, as the list offers it: the scheduler takes no minute 1440.
        block->setProperty("toTime", 24 * 60 - 1);
        fromTime = 22 * 60, toTime = 24 * 60 - 1;
        QCOMPARE(tuneShown("schedulerTo")->property("currentText").toString(), QStringLiteral("23:59"));
        QCOMPARE(block->property("days").toInt(), days);
        QTRY_VERIFY(tuneShown("okButton")->isEnabled());
        ShellSession::screenshot(m_session->window(), "dialogs-new-scheduler");
    }
    // The automatic start's decisions, to see that a download given a closed
    // window in the dialog is never started, not even between its add and
    // its schedule.
    QtAppLogger* logger = QtAppDefaultLogger::instance();
    const int verbosity = logger->verbosityLevel();
    const quint64 categories = logger->categories();
    logger->setVerbosityLevel(4);
    logger->setCategories(categories | 0x2);
    const auto restoreLevel = qScopeGuard([&] {
        logger->setVerbosityLevel(verbosity);
        logger->setCategories(categories);
    });
    QSignalSpy added(eval("App.downloads.creator").value<QObject*>(), SIGNAL(added(qlonglong,bool)));
    QVERIFY(ShellSession::click(tuneShown("okButton")));
    QTRY_COMPARE(added.count(), 1);
    const qlonglong id = added.first().first().toLongLong();
    const QString scheduler = "App.downloads.scheduler.%1(" + QString::number(id) + ")";
    // The dialog hears of the add from the event loop, after the spy: a loaded
    // machine may take a while to get there.
    QTRY_COMPARE_WITH_TIMEOUT(eval(scheduler.arg("isScheduled")).toBool(), checkInDialog, 30000);
    if (checkInDialog) {
        QTRY_COMPARE(eval(scheduler.arg("days")).toInt(), days);
        QCOMPARE(eval(scheduler.arg("fromTime")).toInt(), fromTime);
        QCOMPARE(eval(scheduler.arg("toTime")).toInt(), toTime);
        // Its window is closed: the download waits for it.
        const QString info = QString("App.downloads.infos.info(%1).").arg(id);
        QVERIFY(!eval(info + "finished").toBool());
        QCOMPARE(eval(info + "bytesDownloaded").toLongLong(), 0);
        // A pass of the automatic start that knew of the download.
        const QString addedLine = "download added: id: " + QString::number(id) + ",";
        const auto log = [this] { return m_session->logTail(1 << 20); };
        QTRY_VERIFY(log().contains(addedLine));
        const qsizetype since = log().indexOf(addedLine);
        QTRY_VERIFY(log().indexOf("processing downloads...", since) > since);
        static const QRegularExpression started(R"(to (?:start|query): \[([0-9,]*)\])");
        for (auto it = started.globalMatch(log()); it.hasNext();) {
            const QStringList ids = it.next().captured(1).split(',');
            QVERIFY2(!ids.contains(QString::number(id)), "the scheduled download was given a start");
        }
    }
}

QTEST_APPLESS_MAIN(TestQmlDialogsNew)
#include "tst_qmldialogsnew.moc"
