/*
 * Checks which URLs count as remote control calls and how the processor keeps one until it is
 * taken. The table test runs each URL through both the static check and a fresh processor; the
 * other test sends several URLs to one processor. Being recognised is not enough for a call:
 * without an id the processor neither signals nor stores anything.
 */
#include <QSignalSpy>
#include <QTest>

#include "appurlcallprocessor.h"
#include "appurlcallhandler.h"

class TstAppUrlCallProcessor : public QObject
{
    Q_OBJECT
private slots:
    void urls_data();
    void urls();
    void secondCallReplacesTheFirst();
};

void TstAppUrlCallProcessor::urls_data()
{
    // Qt Test runs this before urls() and then calls urls() once per row. `id` and `password` are
    // what a take must return; an empty `id` also means that no call is expected.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");

    // %26 must be decoded only after the items are split, or the password would end at "s3cr".
    QTest::newRow("id and password") << "vlt://remote_control?id=abc&password=s3cr%26t" << true << "abc" << "s3cr&t";
    QTest::newRow("no password") << "vlt://remote_control?id=abc" << true << "abc" << "";
    QTest::newRow("path and other items ignored") << "vlt://remote_control/x?x=1&id=abc" << true << "abc" << "";
    QTest::newRow("percent-encoded id") << "vlt://remote_control?id=a%20b%2Fc" << true << "a b/c" << "";
    QTest::newRow("repeated id: the first") << "vlt://remote_control?id=one&id=two" << true << "one" << "";
    // The password is dropped along with the empty id, so "p" must not come back.
    QTest::newRow("empty id") << "vlt://remote_control?id=&password=p" << true << "" << "";
    QTest::newRow("no id") << "vlt://remote_control?password=p" << true << "" << "";
    QTest::newRow("no query") << "vlt://remote_control" << true << "" << "";
    // The URL parser folds scheme and host to lower case before any compare.
    QTest::newRow("upper-case scheme and host") << "VLT://REMOTE_CONTROL?id=abc" << true << "abc" << "";
    QTest::newRow("encoded host") << "vlt://remote%5Fcontrol?id=abc" << true << "abc" << "";
    // The host is compared whole: one extra letter at the end is enough to refuse it.
    QTest::newRow("other host") << "vlt://remote_controls?id=abc" << false << "" << "";
    QTest::newRow("other scheme") << "https://remote_control?id=abc" << false << "" << "";
}

void TstAppUrlCallProcessor::urls()
{
    QFETCH(QString, url);
    QFETCH(bool, recognised);
    QFETCH(QString, id);
    QFETCH(QString, password);

    const QUrl u(url);
    QCOMPARE(AppUrlCallHandler::isRemoteControlUrl(u), recognised);
    AppUrlCallProcessor processor;
    QSignalSpy remoteControl(&processor, &AppUrlCallProcessor::remoteControl);
    processor.process(u);
    QCOMPARE(remoteControl.count(), id.isEmpty() ? 0 : 1);
    QCOMPARE(processor.hasRemoteControlCall(), !id.isEmpty());
    const auto call = processor.takeRemoteControlCall();
    QCOMPARE(call.first, id);
    QCOMPARE(call.second, password);
    // Taken: nothing is left, the password included.
    QVERIFY(!processor.hasRemoteControlCall());
    QCOMPARE(processor.takeRemoteControlCall(), (QPair<QString, QString>()));
}

void TstAppUrlCallProcessor::secondCallReplacesTheFirst()
{
    AppUrlCallProcessor processor;
    QSignalSpy remoteControl(&processor, &AppUrlCallProcessor::remoteControl);
    processor.process(QUrl("vlt://remote_control?id=one&password=p1"));
    // Has no password, so p1 must not survive from the first call: id and password are replaced
    // together.
    processor.process(QUrl("vlt://remote_control?id=two"));
    // A call that stops changes nothing.
    processor.process(QUrl("vlt://remote_control?id="));
    // Three URLs but two signals, as the one with the empty id stays silent and leaves "two"
    // pending.
    QCOMPARE(remoteControl.count(), 2);
    QCOMPARE(processor.takeRemoteControlCall(), (QPair<QString, QString>("two", "")));
}

QTEST_GUILESS_MAIN(TstAppUrlCallProcessor)
#include "tst_appurlcallprocessor.moc"
