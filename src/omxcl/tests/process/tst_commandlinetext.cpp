#include "qt/process/omxcommandline.h"
#include "update/qt/omxjsonserializeobject.h"

#include <QTest>
#include <sstream>

namespace {
std::string commandLineJson(const omxCommandLine& commandLine)
{
    std::ostringstream out;
    return omxJsonSerializeObject(commandLine, out, 0) ? out.str() : std::string("(write failed)");
}
} // namespace

class TestCommandLineText : public QObject
{
    Q_OBJECT
private slots:
    void toStringQuotesProgramAndArguments_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::newRow("no arguments: unquoted") << "/opt/my apps/vlt" << QStringList() << "/opt/my apps/vlt";
        QTest::newRow("no program") << "" << QStringList{"-x"} << "";
        QTest::newRow("plain") << "/usr/bin/xdg-open" << QStringList{"https://a.example/?q=1"}
                               << "\"/usr/bin/xdg-open\" https://a.example/?q=1";
        QTest::newRow("blanks and quotes") << "/bin/p" << QStringList{"a b", "it's", "say \"hi\"", ""}
                                           << "\"/bin/p\" \"a b\" \"it's\" 'say \"hi\"' \"\"";
    }
    void toStringQuotesProgramAndArguments()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QCOMPARE(omxCommandLine(executable, arguments).toString(), text);
    }

    void toStringReadsBackThroughFromString()
    {
        const omxCommandLine original("/bin/sh", {"-c", "echo a  b", "--name=x y"});
        const omxCommandLine parsed = omxCommandLine::fromString(original.toString(), true);
        QCOMPARE(parsed.executable(), original.executable());
        QCOMPARE(parsed.arguments(), original.arguments());
    }

    void serializesAsTwoTextMembers()
    {
        const omxCommandLine original("/opt/my apps/vlt", {"--hidden", "a b"});
        const std::string json = commandLineJson(original);
        QCOMPARE(json, std::string("{\"cmdlineArgs\":\"--hidden \\\"a b\\\"\",\"cmdlineEXE\":\"\\/opt\\/my apps\\/vlt\"}"));

        omxCommandLine read("/old", {"old"});
        QVERIFY(omxJsonSerializeObject(read, json));
        QCOMPARE(read.executable(), original.executable());
        QCOMPARE(read.arguments(), original.arguments());
    }

    void missingMembersReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("executable");
        QTest::newRow("no arguments member") << QByteArray("{\"cmdlineEXE\":\"/bin/p\"}") << false << "/bin/p";
        QTest::newRow("no program member") << QByteArray("{\"cmdlineArgs\":\"-x\"}") << false << "";
        QTest::newRow("program a number") << QByteArray("{\"cmdlineEXE\":5,\"cmdlineArgs\":\"-x\"}") << false << "";
        QTest::newRow("broken off") << QByteArray("{\"cmdlineArgs\":\"-x\",\"cmdlineEXE\":\"/bi") << true << "/bi";
        QTest::newRow("not JSON") << QByteArray("cmdline") << false << "";
    }
    void missingMembersReadAsEmpty()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, result);
        QFETCH(QString, executable);
        omxCommandLine read("/old", {"old"});
        QCOMPARE(omxJsonSerializeObject(read, json.toStdString()), result);
        QCOMPARE(read.executable(), executable);
        QCOMPARE(read.arguments(), result ? QStringList{"-x"} : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCommandLineText)
#include "tst_commandlinetext.moc"
