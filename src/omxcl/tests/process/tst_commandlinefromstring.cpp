#include "qt/process/omxcommandline.h"
#include "testscripts.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLineFromString : public QObject
{
    Q_OBJECT
private slots:
    void splitsProgramAndArguments()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("My Tools"));
        const QString tool = writeScript(dir.filePath("My Tools"), "scan tool", "exit 0");
        writeScript(dir.filePath("My Tools"), "av.exe", "exit 0"); // not found as "av"
        const QString base = dir.path();
        qputenv("VLT_TEST_TOOLS", QFile::encodeName(dir.filePath("My Tools")));

        struct Case
        {
            QString text;
            QString program;
            QStringList split;
        };
        const QList<Case> cases{
            {"\"" + tool + "\" -a \"b c\"", tool, {"-a", "b c"}},
            {"  \"" + base + "/no such\"", base + "/no such", {}},
            // unquoted: grows word by word until the name exists
            {tool + "   --all x  ", tool, {"--all", "x"}},
            // ... or PATH finds a bare name, which gives its full path
            {"sh -c true", QStandardPaths::findExecutable("sh"), {"-c", "true"}},
            // no ".exe" is added or recognised, nothing is expanded: the whole text
            {base + "/My Tools/av -s", base + "/My Tools/av -s", {}},
            {base + "/Not Here/av.exe /x", base + "/Not Here/av.exe /x", {}},
            {"plainprogram a b", "plainprogram a b", {}},
            {"%VLT_TEST_TOOLS%/scan tool %1", "%VLT_TEST_TOOLS%/scan tool %1", {}},
            // an unclosed quote names no program
            {"\"" + tool + " -a", "", {}},
            {"", "", {}},
        };
        for (const Case& c : cases) {
            const omxCommandLine split = omxCommandLine::fromString(c.text, true);
            QCOMPARE(split.executable(), c.program);
            QCOMPARE(split.arguments(), c.split);
            const omxCommandLine whole = omxCommandLine::fromString(c.text, false);
            QCOMPARE(whole.executable(), c.program);
            QCOMPARE(whole.arguments().size(), c.split.isEmpty() ? 0 : 1);
        }
        QCOMPARE(omxCommandLine::fromString("\"" + tool + "\"   -a \"b c\"", false).arguments(),
                 QStringList{"-a \"b c\""});
        qunsetenv("VLT_TEST_TOOLS");
    }
};

QTEST_GUILESS_MAIN(TestCommandLineFromString)
#include "tst_commandlinefromstring.moc"
