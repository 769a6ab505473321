// A quit asked for by the user interface while a download that cannot resume
// runs: the question goes to the QML shell through App; a no keeps vlt
// running, a yes ends it in order.
#include "vltprocessfixture.h"

namespace {

// Answers the online check, and sends a file slowly with no ranges, so that
// it is running and cannot resume for as long as the test needs; too large
// to be looked at as a torrent first.
const char TrickleServer[] = R"(
import http.server, socketserver, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_HEAD(self): self.answer(False)
    def do_GET(self): self.answer(True)
    def answer(self, body):
        if self.path.startswith('/vlt6/'):
            self.send_response(200); self.send_header('Content-Length', '2'); self.end_headers()
            if body: self.wfile.write(b'{}')
            return
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(50 * 1000 * 1000))
        self.end_headers()
        if not body: return
        try:
            for _ in range(50 * 1000):
                self.wfile.write(b'x' * 1000); self.wfile.flush(); time.sleep(0.1)
        except OSError: pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
)";

// The shell's part: every activation asks to quit; the first question is
// declined, the next accepted.
const char QuitShell[] = R"(
import QtQuick
import QtQuick.Window
import org.veltrane.vlt 1.0
Window {
    visible: false
    property int asked: 0
    Connections {
        target: App
        function onActivateRequested() { console.log("shell: quit"); App.quit() }
        function onShowQuitConfirmation(message) {
            asked += 1
            console.log("shell: asked " + asked + ": " + message)
            App.reportQuitConfirmationResult(asked > 1)
        }
    }
}
)";

} // namespace

class TestVltQuitQuestion : public QObject
{
    Q_OBJECT
private slots:
    void aNoKeepsVltRunningAndAYesEndsIt();
};

void TestVltQuitQuestion::aNoKeepsVltRunningAndAYesEndsIt()
{
    VltUser user;
    QFile script(user.path(QStringLiteral("trickle.py")));
    QVERIFY(script.open(QIODevice::WriteOnly) && script.write(TrickleServer) > 0);
    script.close();
    QFile shell(user.path(QStringLiteral("quitshell.qml")));
    QVERIFY(shell.open(QIODevice::WriteOnly) && shell.write(QuitShell) > 0);
    shell.close();
    QProcess www;
    www.start(QStringLiteral("python3"), {script.fileName()});
    QVERIFY(www.waitForStarted());
    // The whole "port N" line: a loaded machine can hand it over in pieces.
    www.setReadChannel(QProcess::StandardOutput);
    while (!www.canReadLine() && www.waitForReadyRead(10000)) {
    }
    const QString port = QString::fromLatin1(www.readLine()).section(QLatin1Char(' '), 1).trimmed();
    QVERIFY(!port.isEmpty());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    user.setEnv(QStringLiteral("VLT_SERVICES_BASE_URL"), base);

    const QString qurl = QStringLiteral("--qurl=") + QUrl::fromLocalFile(shell.fileName()).toString();
    auto vlt = user.start({QStringLiteral("--hidden"), qurl});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    int exitCode = -2;
    QVERIFY(user.run({QStringLiteral("-s"), base + QStringLiteral("slow.bin")}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    // Built (too large to be a torrent) and running.
    const QString built = QStringLiteral("[AbstractFinalDownloadBuilder #1]: finished");
    QTRY_VERIFY_WITH_TIMEOUT(indexOfContaining(user.logLines(), built) >= 0, 20000);

    // The shell's console lines go to vlt's standard error.
    QByteArray shellOutput;
    const auto shellSaid = [&](const QByteArray& text) {
        shellOutput += vlt->readAllStandardError();
        return shellOutput.contains(text);
    };

    // A bare start activates the running one; the shell asks to quit, is
    // asked back with the running download, and declines.
    QVERIFY(user.run({}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(shellSaid("shell: asked 1: "), 10000);
    QVERIFY(shellSaid("Downloads with no resume support (1)."));
    QTest::qWait(500);
    QCOMPARE(vlt->state(), QProcess::Running);
    QCOMPARE(indexOfContaining(user.logLines(), QStringLiteral("[AppFullShutDownManager]: shutdown:")), -1);

    // Asked again, it accepts: vlt stops in order.
    QVERIFY(user.run({}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    QCOMPARE(vlt->exitCode(), 0);
    QVERIFY(shellSaid("shell: asked 2: "));
    const QStringList lines = user.logLines();
    QVERIFY(indexOfContaining(lines, QStringLiteral("[AppFullShutDownManager]: shutdown: CppQml")) >= 0);
    QCOMPARE(lines.last(), QStringLiteral("Finished"));
    www.kill();
    www.waitForFinished();
}

QTEST_MAIN(TestVltQuitQuestion)
#include "tst_vltquitquestion.moc"
