/*
 * Tests how a module update checker turns a service's reply into an answer, with no network
 * involved. makeChecker() builds the checker around a fake stream provider, which fails or hands
 * out a fixed text, and a fake module that reports a chosen running version. The data-driven tests
 * send replies and versions through checkForUpdates() and then read its result, the error text,
 * the availability and the finished callback. The last test compares two update descriptions
 * directly, without running a check.
 */
#include "fakeupdatehost.h"
#include "update/qt/moduleupdatechecker.h"
#include "update/qt/operationprogressimpl.h"
#include "update/qt/qtmoduleupdateinfo.h"

#include <QTest>

#include <sstream>

namespace {

// Answers with a fixed text, or fails with a reason.
class FakeStreamProvider : public DataStreamProvider<std::istream>
{
public:
    FakeStreamProvider(bool ok, std::string reply) : m_ok(ok), m_reply(std::move(reply)) {}
    bool provide() override
    {
        if (!m_ok)
            return false;
        m_stream = std::make_unique<std::istringstream>(m_reply);
        return true;
    }
    // Null until provide() has succeeded, because the stream is made there.
    std::istream* stream() override { return m_stream.get(); }
    OperationProgress* progress() override { return &m_progress; }
    std::string errorText() const override { return m_ok ? std::string() : "host not found"; }

private:
    bool m_ok;
    std::string m_reply;
    std::unique_ptr<std::istringstream> m_stream;
    OperationProgressImpl m_progress;
};

// The finished pointer may be null when a test does not look at the callback. Otherwise the vector
// must outlive the checker, whose lambda keeps the raw pointer.
std::unique_ptr<ModuleUpdateChecker> makeChecker(bool ok, const std::string& reply, std::vector<bool>* finished,
                                                 const std::string& running = "1.0")
{
    auto module = std::make_shared<RecordingModuleManager>();
    module->moduleVersion = running;
    ModuleUpdateChecker::Internals in;
    in.updateInfo = std::make_unique<QtModuleUpdateInfo>();
    in.dataProvider = std::make_unique<FakeStreamProvider>(ok, reply);
    in.finished = [finished](bool r) {
        if (finished)
            finished->push_back(r);
    };
    return std::make_unique<ModuleUpdateChecker>(module, std::move(in));
}

// Begins with a comma and ends with the closing brace, so a caller puts an opened object with one
// member in front of it to get a whole reply.
const std::string kRest = R"(,"downloadURL":"https://h/a.exe","installParameters":"/S"})";

} // namespace

class TestModuleUpdateChecker : public QObject
{
    Q_OBJECT
private slots:
    void replies_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<bool>("available");
        QTest::newRow("newer") << true << QByteArray(("{\"version\":\"2.0\"" + kRest).c_str()) << true << QByteArray()
                               << true;
        QTest::newRow("unreachable") << false << QByteArray() << false << QByteArray("host not found") << false;
        QTest::newRow("empty") << true << QByteArray() << false << QByteArray("invalid response") << false;
        QTest::newRow("not JSON") << true << QByteArray("<html>") << false << QByteArray("invalid response") << false;
        // The version part is 16 characters long, so 30 leaves 14 of kRest and the text ends right
        // after the "downloadURL" key. The version itself arrived whole, yet the reply must still
        // be refused.
        QTest::newRow("cut") << true << QByteArray(("{\"version\":\"2.0\"" + kRest).substr(0, 30).c_str()) << false
                             << QByteArray("invalid response") << false;
        // Well-formed JSON, so the refusal comes from the absent version member and not from the
        // parser.
        QTest::newRow("no version") << true << QByteArray(("{\"x\":\"2.0\"" + kRest).c_str()) << false
                                    << QByteArray("invalid response") << false;
    }
    void replies()
    {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, reply);
        std::vector<bool> finished;
        auto c = makeChecker(reachable, reply.toStdString(), &finished);
        QTEST(c->checkForUpdates(), "ok");
        QTEST(QByteArray::fromStdString(c->errorText()), "error");
        QTEST(c->updatesAvailable(), "available");
        QFETCH(bool, ok);
        // Exactly one entry is expected, so the callback must fire once for a failed check as well
        // as for a good one.
        QCOMPARE(finished, std::vector<bool>{ok});
        QVERIFY(c->progress());
    }

    void versions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("available");
        QTest::newRow("same text") << "6.36.0.7128" << "6.36.0.7128" << false;
        QTest::newRow("trailing zero part") << "6.36.0.7128.0" << "6.36.0.7128" << false;
        QTest::newRow("newer minor") << "6.37" << "6.36.0.7128" << true;
        QTest::newRow("leading V") << "V6.37" << "6.36" << true;
        // False means "not newer", so this row proves that 6.036 does not count as an update to
        // 6.36, but does not tell smaller from equal.
        QTest::newRow("leading zero is smaller") << "6.036" << "6.36" << false;
        QTest::newRow("no number") << "beta" << "6.36" << false;
        QTest::newRow("older") << "6.35.9" << "6.36" << false;
    }
    void versions()
    {
        QFETCH(QString, offered);
        QFETCH(QString, running);
        auto c = makeChecker(true, "{\"version\":\"" + offered.toStdString() + "\"" + kRest, nullptr,
                             running.toStdString());
        QVERIFY(c->checkForUpdates());
        QTEST(c->updatesAvailable(), "available");
    }

    void sameUpdateIsTheSameVersionText()
    {
        auto c = makeChecker(true, "", nullptr);
        ModuleUpdateInfo a, b;
        QVERIFY(c->isSameUpdate(&a, &b)); // both empty
        a.version = "2.0";
        QVERIFY(!c->isSameUpdate(&a, &b));
        b.version = "2.0.0"; // equal as versions, not as texts
        QVERIFY(!c->isSameUpdate(&a, &b));
        b.version = "2.0";
        QVERIFY(c->isSameUpdate(&a, &b));
    }
};

QTEST_MAIN(TestModuleUpdateChecker)
#include "tst_moduleupdatechecker.moc"
