/*
 * Tests the crash reporter at three levels: its command-line and display checks called directly,
 * the built program run as a child process, and the dialog driven through its widgets against a
 * local server. A dialog test builds a CrashFixture, fills an Options, calls makeDialog, clicks a
 * button and then waits in the event loop for a file, a request or a message box to change. The
 * fixture is declared before the dialog and so outlives it, since the dialog works on the
 * fixture's files. What the server received is compared with what lay on disk at that moment.
 */
#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include "faultsender.h"
#include "faultsendercommandline.h"
#include "faultsenderdisplay.h"
#include "wwwtestserver.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

// The boundary as the Content-Type header names it. In the body it has two more dashes in front,
// so a delimiter line there is longer than this constant.
const QByteArray Boundary = "---------------------------284583012225az7";

// A crash as the handler leaves it: a dump file in a folder of its own, and
// a "crashed program" that records each start in a marker file.
struct CrashFixture
{
    explicit CrashFixture(const QByteArray& dumpBytes = QByteArray("signal: 11\nmaps:\n00400000-00401000 r-xp vlt\n"))
        : dump(dir.filePath(QStringLiteral("crash-1-ab.dmp"))), marker(dir.filePath(QStringLiteral("started"))),
          program(dir.filePath(QStringLiteral("crashed.sh"))), bytes(dumpBytes)
    {
        QFile file(dump);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        // Set explicitly so that the mode is 0640 whatever the umask; sendPostsOneWholeReport
        // expects the same mode on the archived dump.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        // Appends one line per run, which lets starts() tell a single restart from a double one.
        // The quotes keep a blank in the path from splitting it.
        script.write("#!/bin/sh\necho started >> '" + QFile::encodeName(marker) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString archive() const { return FaultSender::archivePathFor(dump); }
    // Without a marker file the script has not run, so failing to open it means 0; after two runs
    // the file holds two newlines and the result is 2.
    int starts() const
    {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    // Must stay the first member: members are initialised in the order of declaration, and dump,
    // marker and program take their paths from it. Its destructor removes the folder with all that
    // the test left there.
    QTemporaryDir dir;
    QString dump;
    QString marker;
    QString program;
    QByteArray bytes;
};

// The dialog arguments that vary between tests; the application name "X" and the platform "x64"
// are fixed in makeDialog. Fields without a default stay empty, and an empty appPath means there
// is no program to restart.
struct Options
{
    QString url;
    QString appPath;
    QString faultModule;
    QString crashAddress;
    QString os = QStringLiteral("Linux 6.1.0-13-amd64");
    QString appVersion = QStringLiteral("6.2.1");
    QString userAgent = QStringLiteral("VLT/6.2.1");
};

// Shows the dialog at once, because a child widget's isVisible() is false as long as its window is
// hidden, and several tests rely on it.
std::unique_ptr<FaultSender> makeDialog(const QString& dump, const Options& o)
{
    auto dialog = std::make_unique<FaultSender>(dump, o.url, o.appPath, QStringLiteral("X"), o.appVersion,
                                                QStringLiteral("x64"), o.os, o.faultModule, o.crashAddress,
                                                o.userAgent);
    dialog->show();
    return dialog;
}

// The lookup matches both the class and the object name and yields null if either differs. Callers
// use the result directly, so renaming a widget in the dialog means renaming it here.
template<typename T>
T* child(FaultSender& dialog, const char* name)
{
    return dialog.findChild<T*>(QLatin1String(name));
}

// Answers every warning box of the dialog with OK and keeps its text.
class MessageBoxCloser : public QObject
{
public:
    MessageBoxCloser()
    {
        // A modal box may run an event loop of its own while the click that caused it has not
        // returned yet. The timer still fires in that loop, so the box is answered without the
        // test's help. A tick with no message box active does nothing.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The text is taken before the click, since the click closes the box and may end its
            // life.
            texts << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(20);
    }
    // One "title|text" string per box, so the size also tells how many boxes have appeared.
    QStringList texts;

private:
    QTimer m_timer;
};

struct Entry
{
    QString name;
    QByteArray data;
    QFile::Permissions permissions;
};

// Taken by value because QBuffer needs a non-const array to point at. An archive that cannot be
// opened gives an empty list, which is why tests compare the number of entries before indexing
// them.
QList<Entry> zipEntries(QByteArray archive)
{
    QList<Entry> entries;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        // Reads whichever entry the archive's cursor is on, so it is closed before the loop moves
        // the cursor.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.append({info.name, file.readAll(), info.getPermissions()});
        file.close();
    }
    return entries;
}

// A missing entry and an empty one both give an empty array; the first match wins if a name occurs
// twice.
QByteArray entryData(const QList<Entry>& entries, const QString& name)
{
    for (const Entry& e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

// The nine rows of the report's body, written out.
QByteArray expectedBody(const QByteArray& archive, const QByteArray& boundary)
{
    // Tests compare this byte for byte, so line ends and blank lines count: no line break precedes
    // the first delimiter, an empty line closes the headers of a part, and the last delimiter
    // carries two trailing dashes.
    return "--" + boundary + "\r\n" +
           "Content-Disposition: form-data; name=\"zipfile\"; filename=\"report.zip\"\r\n" +
           "Content-Type: application/octet-stream\r\n\r\n" + archive + "\r\n" + "--" + boundary + "\r\n" +
           "Content-Disposition: form-data; name=\"Submit\"\r\n\r\n" + "Submit\r\n" + "--" + boundary + "--\r\n";
}

// A dump.php that keeps, with each request, the archive as it lay on disk then.
struct ReportServer
{
    explicit ReportServer(const QString& archivePath, int status = 200)
    {
        // The handler keeps a pointer to this object, so a ReportServer has to stay where it was
        // built. It reads the archive during the request because the dialog removes that file once
        // the upload has ended.
        server.route("/dump.php", [this, archivePath, status](const WwwTestServer::Request&) {
            QFile file(archivePath);
            // An unreadable archive is recorded as an empty array, which keeps one element for
            // each request handled.
            archives << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            WwwTestServer::Response response;
            response.status = status;
            response.body = "ok";
            return response;
        });
    }
    QString url() const { return QString::fromLatin1(server.url("/dump.php")); }
    WwwTestServer server;
    QList<QByteArray> archives;
};

// VLT_BIN_DIR has to name the folder of the built program; if it is unset, the path becomes
// "/faultsender".
QString faultsenderProgram()
{
    return qEnvironmentVariable("VLT_BIN_DIR") + QStringLiteral("/faultsender");
}

}

// Qt Test runs the private slots as tests. A slot ending in _data is no test itself: it fills the
// table for the slot of the same name, which then runs once per row, so both names have to be
// changed together.
class TestFaultSender : public QObject
{
    Q_OBJECT

private slots:
    void commandLineReadsAsTheHandlerWritesIt_data();
    void commandLineReadsAsTheHandlerWritesIt();
    void programRefusesAnIncompleteCommandLine_data();
    void programRefusesAnIncompleteCommandLine();
    void displayThePlatformNeeds_data();
    void displayThePlatformNeeds();
    void formAsTheUserSeesIt();
    void archivePaths_data();
    void archivePaths();
    void sendPostsOneWholeReport_data();
    void sendPostsOneWholeReport();
    void boundaryInsideTheArchiveIsReplaced();
    void dumpThatIsNoFileSendsTheDetailsOnly_data();
    void dumpThatIsNoFileSendsTheDetailsOnly();
    void unwritableArchiveFinishesAsDontSend();
    void failedUploadKeepsTheDump_data();
    void failedUploadKeepsTheDump();
    void resendAfterA500CarriesTheEditedText();
    void closingWhileSendingDeletesAndRestartsNothing();
};

void TestFaultSender::commandLineReadsAsTheHandlerWritesIt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dumpPath");
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QString>("missing");
    // Thirteen strings: the program name at index 0, then six pairs of option and value. The rows
    // below cut it with mid(), so adding or moving an option here shifts their indices.
    const QStringList all{"fs", "--dumpPath", "/t/a.dmp", "--url", "http://h/dump.php", "--appName", "Veltrane",
                          "--appVersion", "6.2", "--appPlatform", "x64", "--os", "Linux 6.1"};
    QTest::newRow("blank-separated") << all << "/t/a.dmp" << "" << "";
    // The value runs to the end of the argument, blanks included, so "--os=Linux 6" is one option.
    QTest::newRow("equals sign") << QStringList{"fs", "--dumpPath=/t/b.dmp", "--url=u", "--appName=V",
                                                "--appVersion=1", "--appPlatform=x64", "--os=Linux 6",
                                                "--userAgent=VLT/1"}
                                 << "/t/b.dmp" << "VLT/1" << "";
    // An unknown option may bring a value of its own, here "red"; neither may stop the known
    // options behind it from being read.
    QTest::newRow("unknown options ignored")
        << (QStringList{"fs", "--colour", "red", "-z"} + all.mid(1)) << "/t/a.dmp" << "" << "";
    // An optional option at the very end with nothing after it reads as empty and is not reported
    // as missing.
    QTest::newRow("last value missing") << (all + QStringList{"--userAgent"}) << "/t/a.dmp" << "" << "";
    QTest::newRow("no dump") << QStringList{"fs", "--url", "u"} << "" << "" << "dumpPath";
    // The first 11 strings end with the value "x64", just before "--os", which is then added again
    // with an empty value. Present but empty counts as missing.
    QTest::newRow("empty os") << (all.mid(0, 11) + QStringList{"--os", ""}) << "/t/a.dmp" << "" << "os";
    // The version, the platform and the system are all absent here, and the platform is the one
    // expected to be named, although the option table lists the version first.
    QTest::newRow("version before platform") << QStringList{"fs", "--dumpPath", "d", "--url", "u", "--appName", "n"}
                                             << "d" << "" << "appPlatform";
}

void TestFaultSender::commandLineReadsAsTheHandlerWritesIt()
{
    QFETCH(QStringList, arguments);
    const FaultSenderCommandLine line(arguments);
    QTEST(line.value(QStringLiteral("dumpPath")), "dumpPath");
    QTEST(line.value(QStringLiteral("userAgent")), "userAgent");
    QTEST(line.missingRequired(), "missing");
}

void TestFaultSender::programRefusesAnIncompleteCommandLine_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("emptyInstead");
    // The options marked as required in FaultSenderOptions::all(). With one row for leaving the
    // option out and one for an empty value, the six names give twelve runs; a newly required
    // option belongs in this list too.
    for (const char* name : {"dumpPath", "url", "appName", "appVersion", "appPlatform", "os"}) {
        QTest::addRow("%s missing", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s empty", name) << QString::fromLatin1(name) << true;
    }
}

void TestFaultSender::programRefusesAnIncompleteCommandLine()
{
    QFETCH(QString, left);
    QFETCH(bool, emptyInstead);
    CrashFixture crash;
    // The crashed program's path is passed as well, so an unwanted restart would leave its mark in
    // the fixture.
    const QList<QPair<QString, QString>> values{{"dumpPath", crash.dump},  {"url", "http://127.0.0.1:9/dump.php"},
                                                {"appPath", crash.program}, {"appName", "Veltrane"},
                                                {"appVersion", "6.2"},      {"appPlatform", "x64"},
                                                {"os", "Linux 6.1"}};
    QStringList arguments;
    for (const auto& [name, value] : values) {
        if (name == left && !emptyInstead)
            continue;
        arguments << QStringLiteral("--") + name << (name == left ? QString() : value);
    }
    QProcess program;
    program.start(faultsenderProgram(), arguments);
    QVERIFY(program.waitForFinished(20000));
    // Checked before the exit code, which means nothing if the process crashed.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // A refused start must leave the crash as it was: nothing restarted, the dump still there for
    // a later attempt and no archive made.
    QCOMPARE(crash.starts(), 0);
    QVERIFY(QFileInfo::exists(crash.dump));
    QVERIFY(!QFileInfo::exists(crash.archive()));
}

void TestFaultSender::displayThePlatformNeeds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("shows");
    const QStringList none;
    QTest::newRow("nothing set") << none << none << false;
    QTest::newRow("X display") << none << QStringList{"DISPLAY=:0"} << true;
    QTest::newRow("Wayland display") << none << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
    // A variable that is set but empty counts as not set.
    QTest::newRow("empty DISPLAY") << none << QStringList{"DISPLAY="} << false;
    QTest::newRow("offscreen needs none") << none << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
    // The chosen platform decides which variable matters: with xcb, a Wayland display is no help.
    QTest::newRow("xcb without DISPLAY") << none << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=w"} << false;
    // Of the list "wayland;xcb" the first entry counts, so an X display does not make up for the
    // missing Wayland one.
    QTest::newRow("wayland's first choice") << none << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"} << false;
    QTest::newRow("-platform wins over the variable")
        << QStringList{"faultsender", "-platform", "offscreen"} << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
    // What follows the colon is options for the plug-in; the platform is still xcb, and DISPLAY is
    // not set.
    QTest::newRow("-platform xcb with its options") << QStringList{"faultsender", "-platform", "xcb:foo=1"} << none
                                                    << false;
}

void TestFaultSender::displayThePlatformNeeds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, shows);
    // Starts empty, so the display of the machine running the tests has no influence on the
    // result.
    QProcessEnvironment env;
    // Splits at the first equals sign: "DISPLAY=:0" gives "DISPLAY" and ":0", while "DISPLAY="
    // gives an empty value.
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const QString reason = FaultSenderDisplay::missingReason(arguments, env);
    QVERIFY2(reason.isEmpty() == shows, qPrintable(reason));
}

void TestFaultSender::formAsTheUserSeesIt()
{
    CrashFixture crash;
    // The restart box depends on the program path: with one it is visible and checked, without one
    // hidden and unchecked. The unchecked state matters too, as a hidden box could otherwise still
    // ask for a restart.
    for (const bool withPath : {true, false}) {
        Options o;
        o.url = QStringLiteral("http://127.0.0.1:9/dump.php");
        o.appPath = withPath ? crash.program : QString();
        auto dialog = makeDialog(crash.dump, o);
        QCOMPARE(dialog->objectName(), QStringLiteral("FaultSender"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("X"));
        QVERIFY(!dialog->windowIcon().isNull());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        for (const char* name : {"gridLayout", "vboxLayout2", "hboxLayout", "verticalLayout", "hboxLayout_4",
                                 "hboxLayout_5", "hboxLayout1"})
            QVERIFY2(dialog->findChild<QLayout*>(QLatin1String(name)), name);
        QVERIFY(child<QLabel>(*dialog, "iconLabel")->pixmap().size() == QSize(32, 32));
        QVERIFY(child<QLabel>(*dialog, "topLabel")->text().contains(QStringLiteral("<br>X needs to be restarted")));
        QVERIFY(!child<QProgressBar>(*dialog, "progressBar")->isVisible());
        QCOMPARE(child<QPushButton>(*dialog, "sendButton")->text(), QStringLiteral("Send this report"));
        QCOMPARE(child<QPushButton>(*dialog, "dontSendButton")->text(), QStringLiteral("Don't send"));
        auto* restart = child<QCheckBox>(*dialog, "restartCheckBox");
        QCOMPARE(restart->text(), QStringLiteral("Restart X automatically"));
        QCOMPARE(restart->isChecked(), withPath);
        QCOMPARE(restart->isVisible(), withPath);
        QVERIFY(dialog->width() >= 370);
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    }
}

void TestFaultSender::archivePaths_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("archive");
    const QString here = QDir::currentPath() + QLatin1Char('/');
    QTest::newRow("handler's dump") << "/tmp/vltcrashes-0/crash-1-ab.dmp" << "/tmp/vltcrashes-0/crash-1-ab.zip";
    // The last suffix alone is replaced, so "a.b.dmp" keeps its "a.b".
    QTest::newRow("two dots") << "/d/a.b.dmp" << "/d/a.b.zip";
    // The dot belongs to the folder, not to the file name, so ".zip" is appended.
    QTest::newRow("no dot") << "/d.x/dump" << "/d.x/dump.zip";
    QTest::newRow("no folder") << "dump.dmp" << here + "dump.zip";
    // A dump directly in the root folder is treated like one without a folder: its archive goes to
    // the current directory.
    QTest::newRow("at the root") << "/dump.dmp" << here + "dump.zip";
}

void TestFaultSender::archivePaths()
{
    QFETCH(QString, dump);
    QTEST(FaultSender::archivePathFor(dump), "archive");
}

void TestFaultSender::sendPostsOneWholeReport_data()
{
    QTest::addColumn<bool>("withAppPath");
    QTest::addColumn<QString>("faultModule");
    QTest::addColumn<QString>("crashAddress");
    // The module alone decides whether the FaultModule element is written. Here it appears with an
    // empty Address; in the next row the address has no module, so the element is left out.
    QTest::newRow("restart, fault module with an empty address") << true << "libQt6Core.so.6" << "";
    QTest::newRow("no restart, an address without module") << false << "" << "1f2e";
}

void TestFaultSender::sendPostsOneWholeReport()
{
    QFETCH(bool, withAppPath);
    QFETCH(QString, faultModule);
    QFETCH(QString, crashAddress);
    CrashFixture crash;
    ReportServer server(crash.archive());
    Options o;
    o.url = server.url();
    o.appPath = withAppPath ? crash.program : QString();
    o.faultModule = faultModule;
    o.crashAddress = crashAddress;
    // Quotes, angle brackets and an ampersand would break the XML attribute unless they are
    // escaped; the description below does the same for element text and adds a character outside
    // ASCII.
    o.appVersion = QStringLiteral("6.2 \"beta\" <&>");
    auto dialog = makeDialog(crash.dump, o);
    const QString description = QStringLiteral("I clicked <Start> & \"Pause\" — twice");
    child<QPlainTextEdit>(*dialog, "plainTextEdit")->setPlainText(description);

    child<QPushButton>(*dialog, "sendButton")->click();
    // click() runs its slots before it returns, so these checks see the locked controls before the
    // test goes back to its event loop to wait for the reply.
    QVERIFY(!child<QPushButton>(*dialog, "sendButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*dialog, "dontSendButton")->isEnabled());
    QVERIFY(child<QPlainTextEdit>(*dialog, "plainTextEdit")->isReadOnly());
    QVERIFY(child<QProgressBar>(*dialog, "progressBar")->isVisible());
    // The dump disappears after a successful upload, which makes it the sign to wait for. The
    // checks after it do not wait, so the archive must be gone and the progress bar full by then.
    QTRY_VERIFY(!QFileInfo::exists(crash.dump));
    QVERIFY(!QFileInfo::exists(crash.archive()));
    QCOMPARE(child<QProgressBar>(*dialog, "progressBar")->value(), child<QProgressBar>(*dialog, "progressBar")->maximum());

    QCOMPARE(server.server.requests().size(), 1);
    const WwwTestServer::Request request = server.server.requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("VLT/6.2.1"));
    QCOMPARE(request.headers.value("content-type"), "multipart/form-data; boundary=" + Boundary);
    const QByteArray archive = server.archives.constFirst();
    QVERIFY(!archive.isEmpty());
    QCOMPARE(request.body, expectedBody(archive, Boundary));

    const QList<Entry> entries = zipEntries(archive);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, QStringLiteral("dump.dmp"));
    QCOMPARE(entries[1].name, QStringLiteral("details.xml"));
    QCOMPARE(entries[0].data, crash.bytes);
    // QFile::Permissions also has flags for the current user; the mask leaves the nine mode bits,
    // of which 0640 must survive the way through the archive.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
    QCOMPARE(entries[0].permissions & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    const QByteArray xml = entries[1].data;
    // The raw bytes are checked for the escapes themselves; the reader further down shows that
    // they turn back into the original text.
    QVERIFY2(xml.contains("I clicked &lt;Start&gt; &amp; &quot;Pause&quot;"), xml.constData());
    QVERIFY2(xml.contains("Version=\"6.2 &quot;beta&quot; &lt;&amp;&gt;\""), xml.constData());
    QXmlStreamReader reader(xml);
    QStringList elements;
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        elements << reader.name().toString();
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("Application")) {
            // The system's name is added to the application's: "X" on "Linux 6.1.0-13-amd64" is
            // reported as "X (Linux)", without the kernel version.
            QCOMPARE(a.value(QLatin1String("Name")).toString(), QStringLiteral("X (Linux)"));
            QCOMPARE(a.value(QLatin1String("Component")).toString(), QString());
            // A missing attribute also reads as an empty string, so its presence needs a check of
            // its own.
            QVERIFY(a.hasAttribute(QLatin1String("Component")));
            QCOMPARE(a.value(QLatin1String("Version")).toString(), o.appVersion);
            QCOMPARE(a.value(QLatin1String("Platform")).toString(), QStringLiteral("x64"));
            QCOMPARE(a.value(QLatin1String("OS")).toString(), o.os);
        } else if (reader.name() == QLatin1String("FaultModule")) {
            QCOMPARE(a.value(QLatin1String("Name")).toString(), faultModule);
            QVERIFY(a.hasAttribute(QLatin1String("Address")));
            QCOMPARE(a.value(QLatin1String("Address")).toString(), crashAddress);
        } else if (reader.name() == QLatin1String("Description")) {
            // Moves the reader on to the end of this element, so its attributes have to be read
            // before this point.
            text = reader.readElementText();
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(text, description);
    QStringList expected{"CrashDumpInfo", "Application", "Description"};
    if (!faultModule.isEmpty())
        expected << QStringLiteral("FaultModule");
    QCOMPARE(elements, expected);

    if (withAppPath)
        QTRY_COMPARE(crash.starts(), 1);
    // Leaves time for an unwanted start to show: a second one if the program was to be restarted,
    // a first one if not.
    QTest::qWait(200);
    QCOMPARE(crash.starts(), withAppPath ? 1 : 0);
}

// A boundary that also occurs in the archive would end the zipfile part too early, so the reporter
// has to choose another. The dump here is 2000 random bytes, the usual boundary, and the remaining
// 2096.
void TestFaultSender::boundaryInsideTheArchiveIsReplaced()
{
    // Random bytes do not deflate, so the dump is stored as it is, boundary and all.
    QByteArray noise(4096, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    CrashFixture crash(noise.left(2000) + Boundary + noise.mid(2000));
    ReportServer server(crash.archive());
    Options o;
    o.url = server.url();
    auto dialog = makeDialog(crash.dump, o);
    child<QPlainTextEdit>(*dialog, "plainTextEdit")->setPlainText(QString::fromLatin1(Boundary));
    child<QPushButton>(*dialog, "sendButton")->click();
    QTRY_VERIFY(!QFileInfo::exists(crash.dump));
    QCOMPARE(server.server.requests().size(), 1);

    const WwwTestServer::Request request = server.server.requests().constFirst();
    const QByteArray archive = server.archives.constFirst();
    // The precondition of this test: if compression had broken up the boundary, there would be no
    // clash to resolve.
    QVERIFY(archive.contains(Boundary));
    const QByteArray contentType = request.headers.value("content-type");
    // The archive contains the usual boundary but not the one in use, so a boundary that starts
    // with the usual one must be longer.
    QVERIFY(contentType.startsWith("multipart/form-data; boundary=" + Boundary));
    const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
    QVERIFY2(!archive.contains(boundary), boundary.constData());
    QCOMPARE(request.body, expectedBody(archive, boundary));
    // What a server reads as the zipfile part: up to the first delimiter.
    const QByteArray head = "\r\n\r\n";
    // The first empty line ends the headers of the zipfile part, so its content starts four bytes
    // after the match.
    const qsizetype start = request.body.indexOf(head) + head.size();
    const QByteArray part = request.body.mid(start, request.body.indexOf("\r\n--" + boundary, start) - start);
    QCOMPARE(part, archive);
    QCOMPARE(entryData(zipEntries(part), QStringLiteral("dump.dmp")), crash.bytes);
}

void TestFaultSender::dumpThatIsNoFileSendsTheDetailsOnly_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("missing") << false;
    QTest::newRow("a folder") << true;
}

void TestFaultSender::dumpThatIsNoFileSendsTheDetailsOnly()
{
    QFETCH(bool, folder);
    CrashFixture crash;
    QFile::remove(crash.dump);
    if (folder)
        QVERIFY(QDir().mkdir(crash.dump));
    ReportServer server(crash.archive());
    Options o;
    o.url = server.url();
    // A system name without a version has to give the same "X (Linux)" as the longer default does.
    o.os = QStringLiteral("Linux");
    auto dialog = makeDialog(crash.dump, o);
    child<QPushButton>(*dialog, "sendButton")->click();
    // With no dump whose removal could mark the end, the test waits for the request to arrive.
    QTRY_COMPARE(server.server.requests().size(), 1);
    const QList<Entry> entries = zipEntries(server.archives.constFirst());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].name, QStringLiteral("details.xml"));
    QVERIFY(entries[0].data.contains("Name=\"X (Linux)\""));
    QTRY_VERIFY(!QFileInfo::exists(crash.archive()));
    // Sending must not delete a folder that stands where the dump should be; in the other row
    // nothing is there, before or after.
    QCOMPARE(QFileInfo(crash.dump).isDir(), folder);
}

void TestFaultSender::unwritableArchiveFinishesAsDontSend()
{
    CrashFixture crash;
    // A folder where the archive belongs: no ZIP writer opens it, root's neither.
    QVERIFY(QDir().mkdir(crash.archive()));
    // No request is expected; the server is there so that one sent by mistake would be counted.
    ReportServer server(crash.archive());
    Options o;
    o.url = server.url();
    o.appPath = crash.program;
    auto dialog = makeDialog(crash.dump, o);
    QVERIFY(dialog->createReportArchive().isEmpty());
    child<QPushButton>(*dialog, "sendButton")->click();
    // Without an archive there is nothing to upload, so the click ends as "Don't send" does: the
    // dump is removed and the program restarted, with no request made.
    QTRY_VERIFY(!QFileInfo::exists(crash.dump));
    QTRY_COMPARE(crash.starts(), 1);
    QCOMPARE(server.server.requests().size(), 0);
    QVERIFY(QFileInfo(crash.archive()).isDir());

    // "Don't send" right away: the dump goes, no archive is made.
    CrashFixture other;
    Options p;
    p.url = o.url;
    auto plain = makeDialog(other.dump, p);
    child<QPushButton>(*plain, "dontSendButton")->click();
    QVERIFY(!QFileInfo::exists(other.dump));
    QVERIFY(!QFileInfo::exists(other.archive()));
}

void TestFaultSender::failedUploadKeepsTheDump_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused connection") << "refused";
    QTest::newRow("HTTP 500") << "500";
    QTest::newRow("reply cut short") << "cut";
}

void TestFaultSender::failedUploadKeepsTheDump()
{
    QFETCH(QString, failure);
    CrashFixture crash;
    WwwTestServer server;
    server.route("/dump.php", [failure](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        // The cut reply keeps status 200, so it has to be recognised by its incomplete body and
        // not by its status.
        response.status = failure == QLatin1String("500") ? 500 : 200;
        response.body = QByteArray(1000, 'x');
        if (failure == QLatin1String("cut"))
            response.cutAfter = 10;
        return response;
    });
    QString url = QString::fromLatin1(server.url("/dump.php"));
    if (failure == QLatin1String("refused")) {
        // Listening once yields a port that was free. The socket closes at the end of this block,
        // so by the time of the click nothing accepts connections there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/dump.php").arg(closed.serverPort());
    }
    Options o;
    o.url = url;
    o.appPath = crash.program;
    auto dialog = makeDialog(crash.dump, o);
    MessageBoxCloser closer;
    child<QPushButton>(*dialog, "sendButton")->click();
    QTRY_COMPARE(closer.texts.size(), 1);
    QCOMPARE(closer.texts[0], QStringLiteral("Error|Failed to send the report.<br>Check your Internet connection."));
    // The dump stays so that the user can try again, and the controls are released for that; the
    // archive goes because the next attempt builds a new one.
    QVERIFY(QFileInfo::exists(crash.dump));
    QVERIFY(!QFileInfo::exists(crash.archive()));
    QVERIFY(child<QPushButton>(*dialog, "sendButton")->isEnabled());
    QVERIFY(child<QPushButton>(*dialog, "dontSendButton")->isEnabled());
    QVERIFY(!child<QPlainTextEdit>(*dialog, "plainTextEdit")->isReadOnly());
    QVERIFY(!child<QProgressBar>(*dialog, "progressBar")->isVisible());
    QTest::qWait(200);
    // Not retried on its own, and nothing started.
    QCOMPARE(server.requests().size(), failure == QLatin1String("refused") ? 0 : 1);
    QCOMPARE(closer.texts.size(), 1);
    QCOMPARE(crash.starts(), 0);
}

void TestFaultSender::resendAfterA500CarriesTheEditedText()
{
    CrashFixture crash;
    ReportServer server(crash.archive(), 500);
    Options o;
    o.url = server.url();
    auto dialog = makeDialog(crash.dump, o);
    MessageBoxCloser closer;
    auto* edit = child<QPlainTextEdit>(*dialog, "plainTextEdit");
    edit->setPlainText(QStringLiteral("first words"));
    child<QPushButton>(*dialog, "sendButton")->click();
    QTRY_COMPARE(closer.texts.size(), 1);
    edit->setPlainText(QStringLiteral("second words"));
    child<QPushButton>(*dialog, "sendButton")->click();
    // The second archive has to be built from the text as it is at the second click; reusing the
    // first would send the old words again.
    QTRY_COMPARE(closer.texts.size(), 2);
    QCOMPARE(server.archives.size(), 2);
    QVERIFY(entryData(zipEntries(server.archives[0]), QStringLiteral("details.xml")).contains("first words"));
    QVERIFY(entryData(zipEntries(server.archives[1]), QStringLiteral("details.xml")).contains("second words"));
    QVERIFY(QFileInfo::exists(crash.dump));
    QVERIFY(!QFileInfo::exists(crash.archive()));

    // Giving up after two failed attempts still removes the dump, and without a third request.
    child<QPushButton>(*dialog, "dontSendButton")->click();
    QVERIFY(!QFileInfo::exists(crash.dump));
    QCOMPARE(server.archives.size(), 2);
}

void TestFaultSender::closingWhileSendingDeletesAndRestartsNothing()
{
    // A server that takes the request and never answers.
    QTcpServer holding;
    QVERIFY(holding.listen(QHostAddress::LocalHost));
    QByteArray received;
    QList<QTcpSocket*> held;
    // The sockets are kept so that the test decides when to answer and when to hang up; until then
    // the upload stays open.
    connect(&holding, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = holding.nextPendingConnection();
        held << socket;
        connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
    });
    CrashFixture crash;
    Options o;
    o.url = QStringLiteral("http://127.0.0.1:%1/dump.php").arg(holding.serverPort());
    o.appPath = crash.program;
    auto dialog = makeDialog(crash.dump, o);
    QVERIFY(child<QCheckBox>(*dialog, "restartCheckBox")->isChecked());
    MessageBoxCloser closer;
    child<QPushButton>(*dialog, "sendButton")->click();
    // The closing delimiter is the end of the body, so from here on the report has arrived in full
    // and the dialog is waiting for the reply.
    QTRY_VERIFY(received.contains("--" + Boundary + "--\r\n"));
    QVERIFY(QFileInfo::exists(crash.archive()));

    // Closing removes the dump and the archive at once, as the checks after it do not wait. It
    // must not restart the program, although the box is checked.
    dialog->close();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QFileInfo::exists(crash.dump));
    QVERIFY(!QFileInfo::exists(crash.archive()));
    // The server's late answer and its end change nothing.
    for (QTcpSocket* socket : held)
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    QTest::qWait(300);
    // Deleting the sockets drops the connections, the second event that might wake the abandoned
    // upload; it must bring up neither a restart nor a warning box.
    qDeleteAll(held);
    QTest::qWait(100);
    QCOMPARE(crash.starts(), 0);
    QVERIFY(closer.texts.isEmpty());
}

// Supplies main() with the QApplication that the widgets need. The .moc include has to follow, as
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFaultSender)
#include "tst_faultsender.moc"
