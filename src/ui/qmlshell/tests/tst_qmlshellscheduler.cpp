// The scheduler, shutdown, file integrity and converted files tools under
// their dialogs and tabs in vlt's module chain
// in-process, on an X display of its own: schedules set with the mouse and
// keyboard on real downloads of a loopback server, read back from the
// engine's records; the shutdown plan through the banner and the dialog; the
// digests of a downloaded file; its mp3 made by ffmpeg in the bottom panel.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "shellsession.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "models/abstractuidownloadsmodel.h"
#include "trackers/abstractuidownloadstracker.h"
#include "testdbusservice.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// One download's schedule in plain values. `days` is a bit mask with Monday in bit 0 and Sunday in
// bit 6, so 0x1f is Monday to Friday. The times are minutes from midnight: 8:30 is 510. An end
// smaller than the start is allowed and means a window past midnight. The default values are what
// a download without a schedule reads as.
struct SchedRecord
{
    bool scheduled = false;
    int days = 0;
    int fromTime = 0;
    int toTime = 0;
    // Compares all four fields, so a check against a record also covers the switch and not just
    // the times.
    bool operator==(const SchedRecord&) const = default;
};

// QTest frees the text with delete[] after printing it, so it has to come from QTest::toString()
// and not point into a local string.
char* schedRecordText(const SchedRecord& r)
{
    return QTest::toString(QString("scheduled %1, days %2, %3-%4").arg(r.scheduled).arg(r.days).arg(r.fromTime).arg(r.toTime));
}

QQuickItem* schedShownItem(QObject* root, const QString& name)
{
    return ShellSession::shownItemIn(root, name);
}

bool schedClick(QQuickItem* item)
{
    return ShellSession::clickEnabled(item);
}

// Typed, then left with Tab, as a user moves on to the next field.
void schedType(QQuickItem* field, const QString& text)
{
    // QVERIFY returns without a value, so this helper has to stay void. A failure is recorded for
    // the running test but leaves only this function.
    QVERIFY(ShellSession::typeInto(field, text));
    // The key goes to the window, which passes it to the item with the focus. Leaving the field is
    // what ends the input, so the checks on the corrected text come after it.
    QTest::keyClick(field->window(), Qt::Key_Tab);
}

// Object names of the day boxes, numbered as the bits of the mask: {5, 6} gives "scheduleDay5" and
// "scheduleDay6", Saturday and Sunday.
QStringList schedDayNames(std::initializer_list<int> days)
{
    QStringList names;
    for (int day : days)
        names.append(QStringLiteral("scheduleDay%1").arg(day));
    return names;
}

// Half a second of a tone as a WAV file, written by ffmpeg.
QByteArray schedToneWav(const QString& folder)
{
    const QString path = folder + QStringLiteral("/tone.wav");
    const QStringList args{"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=0.5", path};
    QProcess ffmpeg;
    // The arguments hold no -y, so ffmpeg will not overwrite: the folder must not have a tone.wav
    // yet.
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    QFile file(path);
    // The order matters: the file is opened only once ffmpeg has ended, as it could be read half
    // written before. A failed start, a timeout and a missing file all give an empty array, which
    // the caller takes as a missing tool.
    return ffmpeg.waitForFinished(20000) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace QTest {
// Has to stand before the first comparison of two records. Without it a failed QCOMPARE could not
// print the values of the two sides.
template<> inline char* toString(const SchedRecord& r) { return schedRecordText(r); }
}

// All cases share one session and one server, so what a case leaves behind is seen by the next.
// Downloads are therefore removed at the end of a case, and changed settings, looks and plans are
// put back by scope guards, which also run when a failed check returns early. Most checks go
// through eval() for the QML side and through record() for the engine's side, and wait with QTRY_
// macros where a change arrives later.
class TestQmlShellScheduler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void scheduleReachesTheEngine_data();
    void scheduleReachesTheEngine();
    void scheduleWithoutADayIsRefused_data();
    void scheduleWithoutADayIsRefused();
    void dayEndingAtMidnightIsSavedAgain();
    void contextMenuSchedulesEveryDownloadOfTheMenu();
    void settingsPageEndsTheDayAtItsLastMinute();
    void scheduleForNewDownloads();
    void looks_data();
    void looks();
    void shutdownBannerGivesWayToTheQuestion();
    void cancelledPlanOutlastsTheCountdown();
    void digestsOfADownloadedFile();
    void convertedFileInTheBottomPanel();

private:
    QVariant eval(const QString& expression) { return m_session->eval(expression); }
    // A download added stopped, or started from a server that sends slowly:
    // the engine gives its default schedule only to downloads added started.
    qint64 addedDownload(const QByteArray& path, bool start);
    qint64 stoppedDownload(const QByteArray& path) { return addedDownload(path, false); }
    // Builds and adds what the server serves at `path`; its id.
    qint64 addServed(const QByteArray& path, bool start);
    void removeDownload(qint64 id);
    // The converters take only what the server calls audio or video.
    qint64 finishedDownload(const QByteArray& path, const QByteArray& data, const QByteArray& contentType = {});
    SchedRecord record(qint64 id);
    void setRecord(qint64 id, const SchedRecord& r);
    QObject* openDialogFor(qint64 id);
    bool pressOk(QObject* dialog);
    // The power-management object, when this program may shut the computer down.
    QObject* shutdownPower();

    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
    // Not owned. It is fetched once from the running session and must not be used after m_session
    // is reset.
    QObject* m_scheduler = nullptr;
};

void TestQmlShellScheduler::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
    ShellSession::clearQmlWarnings();
    m_session = std::make_unique<ShellSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    // The expressions below reach into the loaded interface, so nothing is evaluated before it is
    // ready.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 20000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
    m_scheduler = eval("App.downloads.scheduler").value<QObject*>();
    QVERIFY(m_scheduler);
}

void TestQmlShellScheduler::cleanupTestCase()
{
    // The session goes first, while the server its downloads talk to still stands; the process
    // state is ended after both.
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlShellScheduler::init()
{
    // eval() goes through m_session without a check, so a session that did not start or has ended
    // stops the case here.
    QVERIFY(m_session && m_session->isRunning());
    ShellSession::clearQmlWarnings();
}

void TestQmlShellScheduler::cleanup()
{
    // Gives events still queued a moment to run, so that a warning from closing a dialog is
    // counted for the case that caused it.
    QTest::qWait(50);
    const QStringList warnings = ShellSession::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

qint64 TestQmlShellScheduler::addServed(const QByteArray& path, bool start)
{
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    // Counted before the add, since the new row is recognised by the count going up by exactly
    // one. Nothing else may add or remove rows meanwhile, which is why removeDownload() waits for
    // its row to go.
    const int before = model->rowCount();
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    if (request < 0)
        return -1;
    m_session->addBuiltDownload(request, start);
    if (!QTest::qWaitFor([&] { return model->rowCount() == before + 1; }, 15000))
        return -1;
    // Relies on the list putting the newest download first. A refused request or a row that does
    // not come within 15 seconds has returned -1 above.
    return model->idByIndex(0);
}

qint64 TestQmlShellScheduler::addedDownload(const QByteArray& path, bool start)
{
    // The slow sending is for started downloads, which should still be running while a case reads
    // their schedule; a stopped one has no need of it.
    m_server->serveFile(path, QByteArray(50000, 'q'), start ? 1000 : 0);
    return addServed(path, start);
}

qint64 TestQmlShellScheduler::finishedDownload(const QByteArray& path, const QByteArray& data,
                                               const QByteArray& contentType)
{
    // Data and type are captured by value, because the handler answers requests after this call
    // has returned.
    m_server->route(path, [data, contentType](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, data, "\"f1\"");
        for (auto& header : response.headers) {
            // With an empty contentType the header stays as fileResponse() made it.
            if (!contentType.isEmpty() && header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                header.second = contentType;
        }
        return response;
    });
    const qint64 id = addServed(path, true);
    const QString finished = QString("App.downloads.infos.info(%1).finished").arg(id);
    // The id is tested first, so a failed add gives -1 at once and does not wait 20 seconds for a
    // download that is not there.
    return id >= 0 && QTest::qWaitFor([&] { return eval(finished).toBool(); }, 20000) ? id : -1;
}

void TestQmlShellScheduler::removeDownload(qint64 id)
{
    eval(QString("App.downloads.mgr.removeDownloads([%1], true, false)").arg(id));
    // Waits until the model no longer knows the id; the next addServed() then counts from a
    // settled list.
    QTRY_VERIFY(m_session->downloadsModel()->indexById(id) < 0);
}

// What the engine's schedule records hold for `id`.
SchedRecord TestQmlShellScheduler::record(qint64 id)
{
    // The methods are called by name, so names and argument types must match the scheduler's own
    // at run time. A call that finds no match leaves the default in its field, and the record then
    // reads as unscheduled or zero.
    SchedRecord r;
    QMetaObject::invokeMethod(m_scheduler, "isScheduled", Q_RETURN_ARG(bool, r.scheduled), Q_ARG(qlonglong, id));
    QMetaObject::invokeMethod(m_scheduler, "days", Q_RETURN_ARG(int, r.days), Q_ARG(qlonglong, id));
    QMetaObject::invokeMethod(m_scheduler, "fromTime", Q_RETURN_ARG(int, r.fromTime), Q_ARG(qlonglong, id));
    QMetaObject::invokeMethod(m_scheduler, "toTime", Q_RETURN_ARG(int, r.toTime), Q_ARG(qlonglong, id));
    return r;
}

void TestQmlShellScheduler::setRecord(qint64 id, const SchedRecord& r)
{
    // r.scheduled is not passed on, as setting a schedule switches it on. The record given here
    // must therefore have it true, or the comparison below cannot succeed.
    QMetaObject::invokeMethod(m_scheduler, "setSchedule", Q_ARG(qlonglong, id), Q_ARG(int, r.days),
                              Q_ARG(int, r.fromTime), Q_ARG(int, r.toTime));
    QTRY_COMPARE(record(id), r);
}

// As the row's scheduler button and the context menu open it.
QObject* TestQmlShellScheduler::openDialogFor(qint64 id)
{
    eval(QString("appWindow.openScheduler(%1)").arg(id));
    QObject* dialog = nullptr;
    // The lookup is repeated until the dialog is there, and the pointer of the last poll is kept
    // for the return.
    if (!QTest::qWaitFor([&] { return (dialog = ShellSession::findObject("SchedulerDialog")) != nullptr; }, 5000))
        return nullptr;
    // Finding the object is not enough: its title must be on the screen too, or the caller gets
    // null.
    return ShellSession::waitForText("Scheduler", 1000, true) ? dialog : nullptr;
}

bool TestQmlShellScheduler::pressOk(QObject* dialog)
{
    // A disabled OK makes this return false without waiting. Otherwise the closed dialog is the
    // sign that the form was accepted.
    if (!schedClick(schedShownItem(dialog, "okButton")))
        return false;
    return QTest::qWaitFor([&] { return !dialog->property("opened").toBool(); }, 3000);
}

void TestQmlShellScheduler::scheduleReachesTheEngine_data()
{
    QTest::addColumn<QStringList>("dayClicks");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("fromTime");
    QTest::addColumn<int>("toTime");
    // The dialog starts with all seven days, 0x7f, and a click takes a day away: without 0x20 and
    // 0x40 there remains 0x1f. The times become 510 and 720.
    QTest::newRow("working days, morning") << schedDayNames({5, 6}) << "8:30" << "12:00" << 0x1f << 8 * 60 + 30 << 12 * 60;
    // The end, 365, is smaller than the start, 1320, and has to reach the engine unchanged.
    QTest::newRow("monday night past midnight") << schedDayNames({1, 2, 3, 4, 5, 6}) << "22:00" << "6:05" << 0x01
                                                << 22 * 60 << 6 * 60 + 5;
    // Hours and minutes are limited separately: 25:70 becomes 23:59 and 7:99 becomes 7:59. No day
    // is clicked, so all seven stay.
    QTest::newRow("typed times beyond the day") << QStringList{} << "25:70" << "7:99" << 0x7f << 23 * 60 + 59
                                                << 7 * 60 + 59;
}

// Switched on, days and both times chosen: OK writes exactly that schedule
// into the engine's records, and the row shows the download as scheduled.
void TestQmlShellScheduler::scheduleReachesTheEngine()
{
    QFETCH(QStringList, dayClicks);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, days);
    QFETCH(int, fromTime);
    QFETCH(int, toTime);
    // The path is made from the character code of the tag's first letter, 119 for "working". The
    // rows therefore need different first letters to get different paths.
    const qint64 id = stoppedDownload("/sched/reach-" + QByteArray::number(QTest::currentDataTag()[0]) + ".bin");
    QVERIFY(id >= 0);
    // A stopped download starts without a schedule, so whatever is read later came from the
    // dialog.
    QCOMPARE(record(id), SchedRecord{});

    QObject* dialog = openDialogFor(id);
    QVERIFY(dialog);
    QVERIFY(!schedShownItem(dialog, "scheduleEnabled")->property("checked").toBool());
    QVERIFY(schedClick(schedShownItem(dialog, "scheduleEnabled")));
    for (const QString& day : dayClicks)
        QVERIFY(schedClick(schedShownItem(dialog, day)));
    schedType(schedShownItem(dialog, "scheduleFrom"), from);
    schedType(schedShownItem(dialog, "scheduleTo"), to);
    // A typed time beyond the day shows as the time it is read as.
    QCOMPARE(schedShownItem(dialog, "scheduleFrom")->property("text").toString(),
             QString("%1:%2").arg(fromTime / 60, 2, 10, QChar('0')).arg(fromTime % 60, 2, 10, QChar('0')));
    QVERIFY(pressOk(dialog));

    // The extra parentheses keep the macro from splitting the braces at their commas.
    QTRY_COMPARE(record(id), (SchedRecord{true, days, fromTime, toTime}));
    QTRY_VERIFY(eval(QString("App.downloads.infos.info(%1).scheduled").arg(id)).toBool());

    // Opened again, it starts from that schedule.
    dialog = openDialogFor(id);
    QVERIFY(dialog);
    QVERIFY(schedShownItem(dialog, "scheduleEnabled")->property("checked").toBool());
    // The mask is read from the dialog itself, which covers all seven boxes in one comparison.
    QCOMPARE(dialog->property("days").toInt(), days);
    QCOMPARE(schedShownItem(dialog, "scheduleTo")->property("text").toString(),
             QString("%1:%2").arg(toTime / 60, 2, 10, QChar('0')).arg(toTime % 60, 2, 10, QChar('0')));
    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    removeDownload(id);
}

// "Schedule" on the menu of two downloads: the one dialog's schedule reaches both.
void TestQmlShellScheduler::contextMenuSchedulesEveryDownloadOfTheMenu()
{
    const QList<qint64> ids{stoppedDownload("/sched/menu-0.bin"), stoppedDownload("/sched/menu-1.bin")};
    QVERIFY(ids[0] >= 0 && ids[1] >= 0);
    // The test owns the menu, which has to live until its entry has been triggered.
    std::unique_ptr<QObject> menu = m_session->makeContextMenu({ids[0], ids[1]});
    QVERIFY(menu);
    // Looked up by the text the user reads; a missing entry gives null and fails the next check.
    QObject* entry = ShellSession::presentMenuEntries(menu.get()).value(QStringLiteral("Schedule"));
    QVERIFY(entry && entry->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
    QObject* dialog = nullptr;
    // openDialogFor() is of no use here, as it opens the dialog for one id. This dialog has to be
    // the one the menu entry opened.
    QVERIFY(QTest::qWaitFor([&] { return (dialog = ShellSession::findObject("SchedulerDialog")) != nullptr; }, 5000));
    QVERIFY(ShellSession::waitForText("Scheduler", 1000, true));
    // No day is clicked, so the mask stays 0x7f; 1:00 and 2:00 become 60 and 120.
    QVERIFY(schedClick(schedShownItem(dialog, "scheduleEnabled")));
    schedType(schedShownItem(dialog, "scheduleFrom"), "1:00");
    schedType(schedShownItem(dialog, "scheduleTo"), "2:00");
    QVERIFY(pressOk(dialog));
    for (const qint64 id : ids)
        QTRY_COMPARE(record(id), (SchedRecord{true, 0x7f, 60, 120}));
    for (const qint64 id : ids)
        removeDownload(id);
}

void TestQmlShellScheduler::scheduleWithoutADayIsRefused_data()
{
    QTest::addColumn<bool>("scheduledBefore");
    QTest::newRow("new schedule") << false;
    QTest::newRow("existing schedule") << true;
}

// Every day taken away: the warning shows, OK is off and Return does not
// close the dialog either; nothing reaches the engine.
void TestQmlShellScheduler::scheduleWithoutADayIsRefused()
{
    QFETCH(bool, scheduledBefore);
    const qint64 id = stoppedDownload(QByteArray("/sched/noday-") + (scheduledBefore ? "1" : "0") + ".bin");
    QVERIFY(id >= 0);
    // A window that opens two hours from now: in an open one the engine
    // starts the download, and its schedule no longer reads as set.
    const QTime now = QTime::currentTime();
    // The remainder keeps the start within the day: at 23:30 it is 1410 + 120 = 1530, which
    // becomes 90, or 1:30.
    const int from = (now.hour() * 60 + now.minute() + 120) % (24 * 60);
    // 0x41 is Monday and Sunday, the first and last bit, so the loop below meets set and unset
    // days. The end wraps round midnight in the same way as the start.
    const SchedRecord before =
        scheduledBefore ? SchedRecord{true, 0x41, from, (from + 60) % (24 * 60)} : SchedRecord{};
    if (scheduledBefore)
        setRecord(id, before);

    QObject* dialog = openDialogFor(id);
    QVERIFY(dialog);
    // An existing schedule opens already switched on, and a click would switch it off.
    if (!scheduledBefore)
        QVERIFY(schedClick(schedShownItem(dialog, "scheduleEnabled")));
    // Only the days still set are clicked, since a click on an unset one would add it: days 0 and
    // 6 for the existing schedule, all seven for a new one.
    for (int day = 0; day < 7; ++day) {
        if (dialog->property("days").toInt() & (1 << day))
            QVERIFY(schedClick(schedShownItem(dialog, QStringLiteral("scheduleDay%1").arg(day))));
    }
    QCOMPARE(dialog->property("days").toInt(), 0);
    QQuickItem* warning = schedShownItem(dialog, "daysWarning");
    QVERIFY(warning);
    QCOMPARE(warning->property("text").toString(), QStringLiteral("Set days of the week to enable Scheduler"));
    QVERIFY(!schedShownItem(dialog, "okButton")->isEnabled());
    // Called past the disabled button, to see that the dialog itself refuses a form without days.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QVERIFY(dialog->property("opened").toBool());
    QTest::keyClick(m_session->window(), Qt::Key_Return);
    // That nothing happens cannot be polled for, so the dialog is given time to close before it is
    // found still open.
    QTest::qWait(200);
    QVERIFY(dialog->property("opened").toBool());
    // Compared while the dialog is open and again after Cancel, as either step could have written
    // the empty mask.
    QCOMPARE(record(id), before);

    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTest::qWait(100);
    QCOMPARE(record(id), before);
    removeDownload(id);
}

// The settings page used to end the new downloads' day at 24:00, which the
// engine takes for new downloads; the dialog must save such a schedule again
// instead of having it refused.
void TestQmlShellScheduler::dayEndingAtMidnightIsSavedAgain()
{
    // Runs on an early return too. Left on, the default schedule would be given to the downloads
    // that later cases add started.
    auto restore = qScopeGuard([&] {
        eval("App.settings.dmcore.setValue(50, App.settings.fromBool(false))");
    });
    // Setting 51 holds the schedule as "days:from:to" and setting 50 the switch. The schedule is
    // stored first, so the switch does not come on over an older one.
    eval("App.settings.dmcore.setValue(51, \"127:0:1440\"); App.settings.dmcore.setValue(50, App.settings.fromBool(true))");
    QTest::qWait(300); // the facade gathers changes
    const qint64 id = addedDownload("/sched/midnight.bin", true);
    QVERIFY(id >= 0);
    // The engine has taken 1440 as it is, so the dialog below really opens on a day ending at
    // 24:00.
    QTRY_COMPARE(record(id), (SchedRecord{true, 0x7f, 0, 1440}));

    QObject* dialog = openDialogFor(id);
    QVERIFY(dialog);
    // 1440 has no time of its own on the clock, so the field shows the last minute.
    QCOMPARE(schedShownItem(dialog, "scheduleTo")->property("text").toString(), QStringLiteral("23:59"));
    // Sunday is taken away, 0x7f becoming 0x3f. The changed mask shows that OK wrote the record
    // anew, with 1439 for the end.
    QVERIFY(schedClick(schedShownItem(dialog, "scheduleDay6")));
    QVERIFY(pressOk(dialog));
    QTRY_COMPARE(record(id), (SchedRecord{true, 0x3f, 0, 1439}));
    removeDownload(id);
}

// The page's last end of the day is the day's last minute, which the
// scheduler takes.
void TestQmlShellScheduler::settingsPageEndsTheDayAtItsLastMinute()
{
    // The settings page has to be left as well, since the following cases use the same window. The
    // wait lets it go before they start.
    auto restore = qScopeGuard([&] {
        eval("App.settings.dmcore.setValue(50, App.settings.fromBool(false))");
        if (QObject* back = ShellSession::visibleItemNamed("settingsBackButton"))
            ShellSession::click(back);
        QTest::qWaitFor([] { return !ShellSession::findObjectOfType("SettingsPage"); }, 5000);
    });
    // Stored before the page opens, so the page has to turn an end of 1440 into 1439 when it reads
    // it.
    eval("App.settings.dmcore.setValue(51, \"127:0:1440\")");
    QObject* root = m_session->engine()->rootObjects().value(0);
    QMetaObject::invokeMethod(root, "openSettings", Q_ARG(QVariant, false));
    QObject* section = nullptr;
    QTRY_VERIFY((section = ShellSession::findObjectOfType("SchedulerSettings")));
    QCOMPARE(section->property("toTime").toInt(), 1439);
    QObject* to = ShellSession::findIn(section, "scheduleTo");
    QVERIFY(to);
    const QStringList ends = to->property("model").toStringList();
    // The ends are the full hours from 01:00 to 23:00 and then 23:59. Entry i stands for (i + 1) *
    // 60 minutes, except for the last one.
    QCOMPARE(ends.size(), 24);
    QCOMPARE(ends.first(), QStringLiteral("01:00"));
    QCOMPARE(ends.last(), QStringLiteral("23:59"));
    QCOMPARE(to->property("displayText").toString(), QStringLiteral("23:59"));

    section->setProperty("enabledForNew", true);
    // Setting an index from code does not send this signal, so the user's choice is played by
    // sending it. Entry 2 is 03:00, which gives 180.
    QMetaObject::invokeMethod(to, "activated", Q_ARG(int, 2));
    QTRY_COMPARE(eval("App.settings.dmcore.value(51)").toString(), QStringLiteral("127:0:180"));
    // The last entry has to store 1439; the hour rule would give 24 * 60 = 1440.
    QMetaObject::invokeMethod(to, "activated", Q_ARG(int, 23));
    QTRY_COMPARE(eval("App.settings.dmcore.value(51)").toString(), QStringLiteral("127:0:1439"));
    QCOMPARE(eval("App.settings.dmcore.value(50)").toString(), QStringLiteral("1"));

    // A new download gets that schedule, and the scheduler takes it as it is.
    QTest::qWait(300);
    const qint64 id = addedDownload("/sched/page-default.bin", true);
    QVERIFY(id >= 0);
    QTRY_COMPARE(record(id), (SchedRecord{true, 0x7f, 0, 1439}));
    removeDownload(id);
}

// For new downloads the dialog starts from the engine settings; OK stores
// the schedule and switches it on, or switches it off and keeps the days.
void TestQmlShellScheduler::scheduleForNewDownloads()
{
    auto restore = qScopeGuard([&] {
        eval("App.settings.dmcore.setValue(50, App.settings.fromBool(false))");
    });
    // The days 5 are bits 0 and 2, Monday and Wednesday, and the window is 1:00 to 2:00.
    eval("App.settings.dmcore.setValue(51, App.settings.fromSchedule(5, 60, 120));"
         "App.settings.dmcore.setValue(50, App.settings.fromBool(true))");
    const qint64 id = addedDownload("/sched/for-new.bin", true);
    QVERIFY(id >= 0);
    QTRY_VERIFY(record(id).scheduled);
    // The schedule the download got from the settings is taken away again, so that the one read
    // further down can only come from the dialog.
    eval(QString("App.downloads.scheduler.removeSchedule(%1)").arg(id));
    QTRY_VERIFY(!record(id).scheduled);

    // Opened in the usual way and cancelled first, just to have the dialog object, on which
    // openForNewDownloads() is then called.
    eval(QString("appWindow.openScheduler(%1)").arg(id));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("SchedulerDialog")));
    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QMetaObject::invokeMethod(dialog, "openForNewDownloads", Q_ARG(QVariant, QVariantList{id}));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The download itself has no schedule by now, so the switch, days and times shown here come
    // from the settings.
    QVERIFY(schedShownItem(dialog, "scheduleEnabled")->property("checked").toBool());
    QCOMPARE(dialog->property("days").toInt(), 5);
    QCOMPARE(schedShownItem(dialog, "scheduleFrom")->property("text").toString(), QStringLiteral("01:00"));
    QCOMPARE(schedShownItem(dialog, "scheduleTo")->property("text").toString(), QStringLiteral("02:00"));
    // Adds Tuesday: 5 with bit 1 makes 7. The typed 3:30 makes 210.
    QVERIFY(schedClick(schedShownItem(dialog, "scheduleDay1")));
    schedType(schedShownItem(dialog, "scheduleTo"), "3:30");
    QVERIFY(pressOk(dialog));
    QTRY_COMPARE(eval("App.settings.dmcore.value(51)").toString(), QStringLiteral("7:60:210"));
    QCOMPARE(eval("App.settings.dmcore.value(50)").toString(), QStringLiteral("1"));
    // The ids handed to the dialog get the schedule too, besides the settings.
    QTRY_COMPARE(record(id), (SchedRecord{true, 7, 60, 210}));

    QMetaObject::invokeMethod(dialog, "openForNewDownloads", Q_ARG(QVariant, QVariantList{id}));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Switching off has three effects to check: setting 50 goes to 0, setting 51 keeps "7:60:210",
    // and the listed download loses its schedule.
    QVERIFY(schedClick(schedShownItem(dialog, "scheduleEnabled")));
    QVERIFY(pressOk(dialog));
    QTRY_COMPARE(eval("App.settings.dmcore.value(50)").toString(), QStringLiteral("0"));
    QCOMPARE(eval("App.settings.dmcore.value(51)").toString(), QStringLiteral("7:60:210"));
    QTRY_VERIFY(!record(id).scheduled);
    removeDownload(id);
}

void TestQmlShellScheduler::looks_data()
{
    QTest::addColumn<int>("uiver");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1 light") << 1 << "light";
    QTest::newRow("v2 light") << 2 << "light";
    QTest::newRow("v2 dark") << 2 << "dark";
}

// Screenshots of a scheduled download's dialog, and of the refused form.
void TestQmlShellScheduler::looks()
{
    QFETCH(int, uiver);
    QFETCH(QString, theme);
    // The other cases run in version 1 with the light theme, so that look is put back even after a
    // failure.
    auto restore = qScopeGuard([&] { m_session->setLook(1, "light"); });
    QVERIFY(m_session->setLook(uiver, theme));
    // Version and theme are part of the path, as in "looks-2dark.bin", so the three rows do not
    // share one.
    const qint64 id = stoppedDownload("/sched/looks-" + QByteArray::number(uiver) + theme.toLatin1() + ".bin");
    QVERIFY(id >= 0);
    setRecord(id, SchedRecord{true, 0x1f, 9 * 60, 17 * 60 + 30});
    QObject* dialog = openDialogFor(id);
    QVERIFY(dialog);
    // Lets the dialog be drawn before the window is captured.
    QTest::qWait(150);
    const QString suffix = QString("-v%1-%2").arg(uiver).arg(theme);
    QVERIFY(!ShellSession::screenshot(m_session->window(), "scheduler-dialog" + suffix).isEmpty());
    // The record set above has days 0 to 4, so these five clicks empty the mask and bring up the
    // warning.
    for (int day = 0; day < 5; ++day)
        QVERIFY(schedClick(schedShownItem(dialog, QStringLiteral("scheduleDay%1").arg(day))));
    QVERIFY(schedShownItem(dialog, "daysWarning"));
    QTest::qWait(100);
    QVERIFY(!ShellSession::screenshot(m_session->window(), "scheduler-dialog-no-day" + suffix).isEmpty());
    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    removeDownload(id);
}

// Null means that the program does not offer the shutdown here. The callers decide what follows:
// the banner case is skipped, while the case with its own bus service fails.
QObject* TestQmlShellScheduler::shutdownPower()
{
    if (!eval("appWindow.supportComputerShutdown").toBool())
        return nullptr;
    return eval("App.powerManagement").value<QObject*>();
}

// The banner shows the planned action, hides while the dialog asks and
// takes the plan back with its own button.
void TestQmlShellScheduler::shutdownBannerGivesWayToTheQuestion()
{
    QObject* power = shutdownPower();
    if (!power)
        QSKIP("this program cannot shut the computer down here");
    // A plan left set would still stand when the downloads of later cases finish.
    auto restore = qScopeGuard([&] { power->setProperty("shutdownComputerWhenDownloadsFinished", false); });
    // The plan stands over a started download. Without one, the end of an
    // earlier case's download, told a second later, could ask while the plan
    // is set and hide the banner.
    auto* uiTracker = qobject_cast<AbstractUiDownloadsTracker*>(eval("App.downloads.tracker").value<QObject*>());
    QVERIFY(uiTracker);
    const qint64 running = addedDownload("/sched/shutdown-running.bin", true);
    QVERIFY(running >= 0);
    auto removeRunning = qScopeGuard([&] { removeDownload(running); });
    // The plan is set only once the tracker counts the started download as unfinished.
    QTRY_VERIFY(!uiTracker->downloadsTracker()->isNonFinishedIdsWithAutoStartEmpty());
    QObject* banner = ShellSession::findObject(QStringLiteral("ShutdownBanner"), false);
    QVERIFY(banner);
    QVERIFY(!banner->property("wantsToShow").toBool());
    // Type 1 goes with the text about sleep checked below; the second round uses type 0.
    power->setProperty("shutdownType", 1);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QTRY_VERIFY(banner->property("wantsToShow").toBool());
    QCOMPARE(banner->property("text").toString(),
             QStringLiteral("Computer will be put to sleep after all downloads are completed."));
    QVERIFY(ShellSession::waitForText(banner->property("text").toString(), 2000, true));
    ShellSession::screenshot(m_session->window(), "shutdown-banner-v1");

    // As when the downloads have finished: the dialog asks and the banner gives way.
    QVERIFY(QMetaObject::invokeMethod(power, "shutdownConfirmationRequired"));
    QObject* dialog = nullptr;
    // The object may be there while the dialog is closed, so both are asked for.
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("ShutdownDialog"), false))
                && dialog->property("opened").toBool());
    QVERIFY(!banner->property("wantsToShow").toBool());
    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    // Cancelling the question drops the plan itself. The banner must therefore stay hidden after
    // the dialog has gone, instead of coming back.
    QVERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QVERIFY(!banner->property("wantsToShow").toBool());

    // The plan is made a second time, now to be taken back with the banner's button and without
    // the dialog.
    power->setProperty("shutdownType", 0);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QTRY_VERIFY(banner->property("wantsToShow").toBool());
    QTRY_VERIFY(ShellSession::visibleItemNamed("shutdownBannerCancelButton"));
    QVERIFY(schedClick(ShellSession::visibleItemNamed("shutdownBannerCancelButton")));
    QTRY_VERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    QTRY_VERIFY(!banner->property("wantsToShow").toBool());
}

// The plan taken back from the menu while the dialog counts down: the end
// of the countdown leaves the computer on.
void TestQmlShellScheduler::cancelledPlanOutlastsTheCountdown()
{
    // The case registers a login1 service of its own and lets a countdown run out, which is only
    // to be done on a private bus.
    if (!qEnvironmentVariableIsSet("VLT_TEST_PRIVATE_SYSTEM_BUS"))
        QSKIP("needs a private bus as the system bus (the tst_qmlshellscheduler_logind run)");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    TestDBusService logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"));
    QVERIFY(logind.isRegistered());
    // All three questions are answered with yes, so that the program can offer the shutdown and
    // shutdownPower() gives its object.
    for (const char* can : {"CanPowerOff", "CanSuspend", "CanHibernate"})
        logind.setReply(manager, QLatin1String(can), {QStringLiteral("yes")});
    // The call gets an empty answer and turns nothing off. The service keeps a list of the calls,
    // which is read at the end.
    logind.setReply(manager, QStringLiteral("PowerOff"), {});
    QObject* power = shutdownPower();
    QVERIFY(power);
    power->setProperty("shutdownType", 0);
    power->setProperty("shutdownComputerWhenDownloadsFinished", true);
    QVERIFY(QMetaObject::invokeMethod(power, "shutdownConfirmationRequired"));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("ShutdownDialog"), false))
                && dialog->property("opened").toBool());
    QObject* menuGroup = ShellSession::findObjectOfType(QStringLiteral("ShutdownGroup"));
    QVERIFY(menuGroup);
    // Type 0 is already planned, so triggering its entry again takes the plan back, as the next
    // check confirms. The dialog stays open and counts on.
    QVERIFY(QMetaObject::invokeMethod(menuGroup, "trigger", Q_ARG(QVariant, 0)));
    QTRY_VERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
    // Shortens the countdown to its last second, so the case does not sit through all of it.
    dialog->setProperty("secondsLeft", 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("opened").toBool(), 5000);
    // A call over the bus may arrive after the dialog has closed, so there is a pause before the
    // list is found empty.
    QTest::qWait(500);
    QVERIFY(logind.calls(QStringLiteral("PowerOff")).isEmpty());
    QVERIFY(!power->property("shutdownComputerWhenDownloadsFinished").toBool());
}

// The dialog calculates the chosen algorithm's digest of the file on disk
// at once; a digest found once is shown again without asking the engine.
void TestQmlShellScheduler::digestsOfADownloadedFile()
{
    // 300 KiB, left unset here because the loop writes every byte. The values repeat after 241
    // bytes: 0, 13, 26 and so on, with 247 at index 19 becoming 6.
    QByteArray data(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 13) % 241);
    const qint64 id = finishedDownload("/sched/digest.bin", data);
    QVERIFY(id >= 0);
    const QString info = QString("App.downloads.infos.info(%1)").arg(id);
    // The expected digests are taken from the file at the path the engine reports, not from
    // `data`, so they describe what the dialog had to read.
    QFile onDisk(eval(info + ".destinationPath").toString() + "/" + eval(info + ".fileInfo(0).path").toString());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QByteArray bytes = onDisk.readAll();
    const auto digest = [&](QCryptographicHash::Algorithm a) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, a).toHex());
    };
    QObject* hasher = eval("App.downloads.filesHash").value<QObject*>();
    QVERIFY(hasher);
    // Connected by the signal's text, which must match its declaration exactly. It counts the
    // engine's answers, to show later that none was asked for.
    QSignalSpy answers(hasher, SIGNAL(finished(qlonglong,int,QString,AbstractUiError*)));

    eval(QString("appWindow.checkFileIntegrity(%1, 0)").arg(id));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject("FileIntegrityDialog")) && dialog->property("opened").toBool());
    QQuickItem* hashField = schedShownItem(dialog, "hashField");
    // SHA-256 is shown first, without a choice being made. It is entry 2 of the list, and MD5 is
    // entry 0.
    QTRY_COMPARE_WITH_TIMEOUT(hashField->property("text").toString(), digest(QCryptographicHash::Sha256), 10000);
    QObject* combo = schedShownItem(dialog, "algorithmCombo");
    combo->setProperty("currentIndex", 0);
    // Changing currentIndex from code does not send activated(), so the signal is sent separately
    // to stand for the user's choice.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(hashField->property("text").toString(), digest(QCryptographicHash::Md5), 10000);
    const int asked = answers.count();
    combo->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 2));
    // Compared without waiting: the known digest has to be in the field as soon as the choice is
    // made.
    QCOMPARE(hashField->property("text").toString(), digest(QCryptographicHash::Sha256));
    // An answer from the engine would come later, so time is left for it before the count is
    // compared.
    QTest::qWait(300);
    QCOMPARE(answers.count(), asked);
    QVERIFY(schedClick(schedShownItem(dialog, "cancelButton")));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    removeDownload(id);
}

// The mp3 that ffmpeg made of a finished download shows in the panel's
// converted tab under its folder, with its format and size.
void TestQmlShellScheduler::convertedFileInTheBottomPanel()
{
    QTemporaryDir work;
    const QByteArray wav = schedToneWav(work.path());
    // An empty tone is put down to a missing ffmpeg, which the conversion needs as well.
    TEST_REQUIRE(testMissing(wav.isEmpty(), "ffmpeg is not there to make the tone"));
    const qint64 id = finishedDownload("/sched/tone.wav", wav, "audio/wav");
    QVERIFY(id >= 0);
    // The space in the name takes the path through the expression, the conversion and the panel's
    // folder row.
    const QString out = work.filePath("mp3 out");
    QVERIFY(QDir().mkpath(out));
    QObject* mgr = eval("App.downloads.mgr").value<QObject*>();
    // Made before the conversion starts, so that a quick end is not missed.
    QSignalSpy converted(mgr, SIGNAL(convertTaskFinished(int, QStringList)));
    eval(QString("App.downloads.mgr.convertFilesToMp3([%1], [0], \"%2/\", 128, 128)").arg(id).arg(out));
    QTRY_VERIFY_WITH_TIMEOUT(converted.count() == 1, 30000);
    // The signal's second argument is a list of texts that has to be empty here; if it is not, its
    // content becomes the failure message.
    QVERIFY2(converted.first().at(1).toStringList().isEmpty(), qPrintable(converted.first().at(1).toStringList().join(',')));
    // QFileInfo keeps what it has read, so it is made only after the task has ended, when the size
    // is final.
    const QFileInfo made(out + "/tone.mp3");
    QVERIFY2(made.size() > 0, qPrintable(QDir(out).entryList(QDir::Files).join(',')));

    // The panel follows the list's current download, so this one is made current before its tabs
    // are looked at.
    m_session->downloadsModel()->setCurrentDownloadId(id);
    QObject* panel = ShellSession::findObject(QStringLiteral("downloadsBottomPanel"), false);
    QVERIFY(panel);
    QObject* panelTools = panel->property("tools").value<QObject*>();
    QObject* uiSettings = panelTools->property("settings").value<QObject*>();
    // The panel's state is kept in the settings of the shared session, so the value is remembered
    // here and put back by the guard, together with the general tab.
    const QVariant opened = uiSettings->property("bottomPanelOpenedUserValue");
    auto restore = qScopeGuard([&] {
        uiSettings->setProperty("bottomPanelOpenedUserValue", opened);
        uiSettings->setProperty("bottomPanelCurrentTabUserValue", QStringLiteral("general"));
    });
    uiSettings->setProperty("bottomPanelOpenedUserValue", true);
    // The tab is offered only after the panel knows of the converted file, so its id is waited for
    // before it is selected.
    QTRY_VERIFY(panelTools->property("tabIds").toStringList().contains("converted"));
    QMetaObject::invokeMethod(panelTools, "selectTab", Q_ARG(QVariant, QStringLiteral("converted")));
    QObject* tab = nullptr;
    QTRY_VERIFY((tab = ShellSession::findObject(QStringLiteral("convertedTab"))));
    QVariantList rows;
    // One folder row followed by one file row. The rows are read again at each poll, and the last
    // reading is used below.
    QTRY_COMPARE((rows = tab->property("rows").toList()).size(), 2);
    const QVariantMap folder = rows[0].toMap();
    const QVariantMap file = rows[1].toMap();
    QCOMPARE(folder.value("name").toString(), QStringLiteral("mp3 out"));
    QVERIFY(folder.value("isFolder").toBool());
    QCOMPARE(folder.value("filesCount").toInt(), 1);
    QCOMPARE(file.value("name").toString(), QStringLiteral("tone.mp3"));
    QCOMPARE(file.value("path").toString(), made.absoluteFilePath());
    QCOMPARE(file.value("format").toString(), QStringLiteral("MP3"));
    QCOMPARE(file.value("size").toLongLong(), made.size());
    // The folder's size is that of its files together, which with a single file is the same
    // number.
    QCOMPARE(folder.value("size").toLongLong(), made.size());
    QVERIFY(ShellSession::waitForText(QStringLiteral("tone.mp3"), 2000, true));
    // The number in brackets is the folder's count of files.
    QVERIFY(ShellSession::waitForText(QStringLiteral("mp3 out (1)"), 2000, true));
    QVERIFY(!ShellSession::screenshot(m_session->window(), "bottom-panel-converted").isEmpty());
    removeDownload(id);
}

QTEST_APPLESS_MAIN(TestQmlShellScheduler)
#include "tst_qmlshellscheduler.moc"
