#pragma once

#include <QString>
#include <QStringList>

#include "abstractappautorunmanager.h"

// Autorun through the XDG autostart entry "vlt.desktop", which the session
// starts at log-on. An entry written by someone else counts while it exists.
class LinuxAppAutorunManager : public AbstractAppAutorunManager
{
public:
    // Empty values take the running program, "--hidden" and
    // $XDG_CONFIG_HOME/autostart.
    explicit LinuxAppAutorunManager(const QString& programPath = {}, const QStringList& arguments = {"--hidden"},
                                    const QString& autostartFolder = {});

    bool isSupported() override;
    bool setEnabled(bool on) override;
    bool isEnabled() override;

    QString entryFilePath() const;
    // The Exec value: the program in double quotes, then the arguments.
    QString execValue() const;

private:
    QString m_programPath;
    QStringList m_arguments;
    QString m_autostartFolder;
};
