#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "bhtestframes.h"

// The host as a browser runs it, for the tests that start the real program.
namespace {

QByteArray hostAnswer(const QByteArray& error, const QByteArray& id = "", const QByteArray& type = "")
{
    return R"({"error":")" + error + R"(","id":")" + id + R"(","isResponse":true,"result":"","type":")" + type + "\"}";
}

// Splits binary frames; false when bytes are left that form no whole frame.
bool splitFrames(const QByteArray& out, QList<QByteArray>& frames)
{
    qsizetype pos = 0;
    while (pos < out.size()) {
        if (out.size() - pos < 4)
            return false;
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(out[pos + i])) << (8 * i);
        pos += 4;
        if (out.size() - pos < qsizetype(n))
            return false;
        frames << out.mid(pos, n);
        pos += n;
    }
    return true;
}

// A copy of the host in the folder, with links to the libraries it loads
// from its own folder.
bool bhCopyHost(const QString& folder)
{
    const QDir bin(qEnvironmentVariable("VLT_BIN_DIR"));
    QDir().mkpath(folder);
    for (const QString& lib : bin.entryList({"lib*.so*"}, QDir::Files))
        QFile::link(bin.filePath(lib), folder + "/" + lib);
    return QFile::copy(bin.filePath("browserhost"), folder + "/browserhost");
}

// browserhost as a browser starts it: pipes for standard input and output,
// its folders in a temporary home.
class HostProcess
{
public:
    explicit HostProcess(const QStringList& arguments = {}, const QString& display = QString(),
                         const QString& runtimeDir = QString(), bool start = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAYLAND_DISPLAY");
        if (display.isEmpty())
            env.remove("DISPLAY");
        else
            env.insert("DISPLAY", display);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", runtimeDir.isEmpty() ? home.path() : runtimeDir);
        env.insert("TMPDIR", home.path());
        env.insert("LC_ALL", "C");
        process.setProcessEnvironment(env);
        // A copy in a folder of its own: a vlt built beside the real host is
        // never started by these tests.
        bhCopyHost(home.filePath("bin"));
        process.setProgram(home.filePath("bin/browserhost"));
        process.setArguments(arguments);
        if (start)
            process.start();
    }
    ~HostProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool started() { return process.waitForStarted(5000); }
    void send(const QByteArray& bytes) { process.write(bytes); }
    // Reads until at least n bytes have arrived.
    QByteArray readBytes(qsizetype n, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (output.size() < n && timer.elapsed() < timeoutMs) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        const QByteArray result = output.left(n);
        output.remove(0, result.size());
        return result;
    }
    QByteArray readFrame(int timeoutMs = 10000)
    {
        const QByteArray head = readBytes(4, timeoutMs);
        if (head.size() < 4)
            return "(no frame)";
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(head[i])) << (8 * i);
        return readBytes(n);
    }
    // Closes standard input and collects the rest; true when the host ended by itself with 0.
    bool finish(int timeoutMs = 10000)
    {
        process.closeWriteChannel();
        return waitExit(timeoutMs);
    }
    bool waitExit(int timeoutMs = 10000)
    {
        if (!process.waitForFinished(timeoutMs))
            return false;
        output += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir home;
    QProcess process;
    QByteArray output;
};

} // namespace
