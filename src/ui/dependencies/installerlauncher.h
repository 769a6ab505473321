#pragma once

#include "app/qt/qtsimplerunningobjectwithresult.h"

#include <QProcess>
#include <QStringList>

// Runs an installer program with arguments and waits for it to end. Only a
// crash or a failed start is an error: the exit code is the caller's check.
class InstallerLauncher : public QtSimpleRunningObjectWithResult
{
    Q_OBJECT
public:
    InstallerLauncher(QString program, QStringList arguments, QObject* parent = nullptr);

public slots:
    void start() override;
    // A started installer is left to finish.
    void abort() override;

private:
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onErrorOccurred(QProcess::ProcessError error);
    void end(const AbstractError& error);

    QString m_program;
    QStringList m_arguments;
    QProcess* m_process = nullptr;
};
