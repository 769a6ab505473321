/*
 * Checks the JSON text of the two admin messages, the task and its result, in both directions:
 * what the serializer writes and what fromJson accepts. Written text is compared with whole
 * literals, so a renamed, added or dropped key shows up at once. Reading is driven by a table
 * whose rows carry the message type, the text and the expected verdict, so one slot covers both
 * types. Numbers and flags travel as JSON strings, and the rows pin that down.
 */
#include <QtTest>

#include <sstream>

#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {

// Turns a failed write into a text that can't equal a JSON object, so a half-written stream is not
// compared with an expected message.
std::string adminMessageText(const omxSerializable& record)
{
    std::ostringstream out;
    return omxJsonSerializeObject(record, out, 0) ? out.str() : std::string("(failed)");
}

// A task with nothing but its type set. The comparison is by byte, so the alphabetical key order
// and the missing blanks are part of what is checked.
const std::string newUpdateTaskText =
    R"({"clientPid":"0","createProcess":{"args":"","asClientUser":"0","exe":"","wait":"0"},"id":"0",)"
    R"("type":"update_app","updateApp":{"createProcess":{"args":"","asClientUser":"0","exe":"","wait":"0"},)"
    R"("createProcessAfterUpdate":"0","restartServerAfterUpdate":"0"}})";

} // namespace

class TestAdminTaskMessages : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryKey();
    void roundTrips();
    void readsOnlyWholeMessages_data();
    void readsOnlyWholeMessages();
};

// Also pins the defaults: an untouched result is a create_process with id 0 and exit code 0, and
// empty or zero values are written rather than left out.
void TestAdminTaskMessages::writesEveryKey()
{
    AdminTask task;
    task.type = AdminTaskUpdateApp;
    QCOMPARE(adminMessageText(task), newUpdateTaskText);
    QCOMPARE(adminMessageText(AdminTaskResult()),
             std::string(R"({"createProcess":{"exitCode":"0"},"error":"","id":"0","type":"create_process"})"));
    task.type = AdminTaskType(7); // no name: nothing to send
    QCOMPARE(adminMessageText(task), std::string("(failed)"));
}

// Equal texts cover all written keys at once, but a key the writer drops would be absent from both
// texts. The checks of single fields catch that.
void TestAdminTaskMessages::roundTrips()
{
    AdminTask task;
    task.type = AdminTaskUpdateApp;
    // This is 2^32 - 1, the largest unsigned 32-bit value, so the id may not be squeezed into a
    // signed 32-bit range on the way.
    task.id = 4294967295u;
    task.clientPid = 4242;
    task.createProcess.exe = "/opt/veltrane/setup";
    // The double quotes have to be escaped in the JSON text and come back unescaped.
    task.createProcess.args = "--quiet \"a b\"";
    task.createProcess.wait = true;
    task.updateApp.createProcessAfterUpdate = true;
    task.updateApp.createProcess.exe = "/opt/veltrane/vlt";
    task.updateApp.createProcess.asClientUser = true;
    task.updateApp.restartServerAfterUpdate = true;
    AdminTask back;
    QVERIFY(back.fromJson(adminMessageText(task)));
    QCOMPARE(adminMessageText(back), adminMessageText(task));
    QCOMPARE(back.id, 4294967295u);
    QCOMPARE(back.createProcess.args, task.createProcess.args);
    // The outer createProcess has only wait set and the nested one only asClientUser, so objects
    // of the same key name that get mixed up show here.
    QVERIFY(back.updateApp.createProcess.asClientUser && !back.updateApp.createProcess.wait);

    AdminTaskResult result;
    result.type = AdminTaskUpdateApp;
    result.id = 9;
    result.error = "signature_check_failure";
    result.createProcess.exitCode = -1;
    AdminTaskResult resultBack;
    QVERIFY(resultBack.fromJson(adminMessageText(result)));
    QCOMPARE(resultBack.createProcess.exitCode, -1);
    QCOMPARE(adminMessageText(resultBack), adminMessageText(result));
}

void TestAdminTaskMessages::readsOnlyWholeMessages_data()
{
    QTest::addColumn<bool>("isTask");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");
    // Left open on purpose: rows append "}" or further members first.
    const QByteArray result = R"({"type":"update_app","id":"7","error":"")";
    QTest::newRow("result") << false << result + "}" << true;
    // Together with the row above, this shows that createProcess may be absent from a result but
    // is read when present. The exit code is signed, unlike the id.
    QTest::newRow("result with exitCode -1") << false << result + R"(,"createProcess":{"exitCode":"-1"}})" << true;
    QTest::newRow("result, unknown type") << false << QByteArray(R"({"type":"wipe","id":"7","error":""})") << false;
    QTest::newRow("result, type in capitals")
        << false << QByteArray(R"({"type":"Update_App","id":"7","error":""})") << false;
    // The same digit in quotes is read; a bare JSON number is refused.
    QTest::newRow("result, id a number") << false << QByteArray(R"({"type":"update_app","id":7,"error":""})")
                                         << false;
    // Stream extraction took this for 4294967295.
    QTest::newRow("result, id -1") << false << QByteArray(R"({"type":"update_app","id":"-1","error":""})") << false;
    QTest::newRow("result without error") << false << QByteArray(R"({"type":"update_app","id":"7"})") << false;
    QTest::newRow("result, cut before error") << false << QByteArray(R"({"type":"update_app","id":"7","err)")
                                              << false;
    QTest::newRow("result, cut in error") << false << result.chopped(1) + R"("signature_che)" << false;
    QTest::newRow("result, exitCode a number") << false << result + R"(,"createProcess":{"exitCode":-1}})"
                                               << false;
    QTest::newRow("result, createProcess a text") << false << result + R"(,"createProcess":"x"})" << false;
    QTest::newRow("hello") << false << QByteArray("hello") << false;
    QTest::newRow("an array") << false << QByteArray(R"([{"type":"update_app","id":"7","error":""}])") << false;

    const QByteArray head = R"({"type":"create_process","id":"1","clientPid":"2")";
    const QByteArray process = R"("createProcess":{"exe":"/bin/true","args":"","wait":"1","asClientUser":"0"})";
    QTest::newRow("task") << true << head + "," + process + "}" << true;
    // Both nested objects may be absent from a task.
    QTest::newRow("task without nested objects") << true << head + "}" << true;
    // A flag is written as "0" or "1". Neither the quoted word here nor the bare boolean in the
    // next row is taken for one.
    QTest::newRow("task, wait true") << true << head + R"(,"createProcess":{"exe":"","args":"","wait":"true",)"
                                                       R"("asClientUser":"0"}})"
                                     << false;
    QTest::newRow("task, wait a boolean") << true << head + R"(,"createProcess":{"exe":"","args":"","wait":true,)"
                                                            R"("asClientUser":"0"}})"
                                          << false;
    QTest::newRow("task, exe a number") << true << head + R"(,"createProcess":{"exe":5,"args":"","wait":"1",)"
                                                          R"("asClientUser":"0"}})"
                                        << false;
    // Inside updateApp only createProcessAfterUpdate is required; a missing restart flag reads as
    // false.
    QTest::newRow("updateApp without restart flag")
        << true << head + R"(,"updateApp":{"createProcessAfterUpdate":"1"}})" << true;
    QTest::newRow("updateApp without createProcessAfterUpdate")
        << true << head + R"(,"updateApp":{"restartServerAfterUpdate":"1"}})" << false;
    QTest::newRow("task, clientPid -5") << true << QByteArray(R"({"type":"create_process","id":"1","clientPid":"-5"})")
                                        << false;
    QTest::newRow("task, unknown type") << true << QByteArray(R"({"type":"format_disk","id":"1","clientPid":"2"})")
                                        << false;
    // The first 40 characters of process end inside the key args, so a string and two objects stay
    // open.
    QTest::newRow("task, cut") << true << head + "," + process.left(40) << false;
}

void TestAdminTaskMessages::readsOnlyWholeMessages()
{
    QFETCH(bool, isTask);
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    if (isTask) {
        AdminTask task;
        QCOMPARE(task.fromJson(text.toStdString()), reads);
        // The row is picked by its name, so the text here and in the table must stay the same, or
        // this check no longer runs.
        if (QByteArray(QTest::currentDataTag()) == "updateApp without restart flag")
            QVERIFY(task.updateApp.createProcessAfterUpdate && !task.updateApp.restartServerAfterUpdate);
    } else {
        AdminTaskResult result;
        QCOMPARE(result.fromJson(text.toStdString()), reads);
        // After a refused read the fields are not looked at. Of the rows that read, the one with
        // "-1" in its text expects that code, the other the default 0.
        if (reads)
            QCOMPARE(result.createProcess.exitCode, text.contains("-1") ? -1 : 0);
    }
}

// The class with Q_OBJECT is declared in a .cpp, so moc's output has to be included below it.
QTEST_MAIN(TestAdminTaskMessages)
#include "tst_admintaskmessages.moc"
