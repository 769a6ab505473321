#pragma once

#include "qtabstractserverlauncher.h"

// Starts the main program "vlt" of the application folder, detached: as an
// engine server ("-service") or plainly. It runs in a session of its own with
// its standard streams on /dev/null, so that whoever ends the caller's process
// group does not end it and it never holds the caller's pipes.
class AppServerLauncher : public QtAbstractServerLauncher
{
    Q_OBJECT
public:
    explicit AppServerLauncher(bool asService, QObject* parent = nullptr);

    // The folder of the program; the application folder unless a test sets it.
    void setProgramFolder(const QString& folder) { m_folder = folder; }
    QString program() const;

public slots:
    void launchServer() override;

private:
    const bool m_asService;
    QString m_folder;
};
