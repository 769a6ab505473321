#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

// An Xvfb of its own, on a free display or the one given; the display it
// took, or empty when it did not start.
class BhXvfb
{
public:
    explicit BhXvfb(const QString& wanted = QString())
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        QStringList arguments{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
        if (!wanted.isEmpty())
            arguments.prepend(wanted);
        process.start(xvfb, arguments);
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        while (!out.contains('\n') && timer.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        if (out.contains('\n'))
            display = ":" + QString::fromLatin1(out.trimmed());
    }
    ~BhXvfb() { stop(false); }
    // Gone at once, as a crashed or killed X server goes, or ended politely.
    void stop(bool kill)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        if (kill)
            process.kill();
        else
            process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    bool xdotool(const QString& action) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        tool.setProcessEnvironment(env);
        tool.start("xdotool", {action, "Insert"});
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QProcess process;
    QString display;
};
