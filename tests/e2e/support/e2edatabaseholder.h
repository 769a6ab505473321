#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Another program (python3's sqlite3) holding an exclusive lock on a database
// file for `seconds`, as a second user of the file would. start() returns once
// the lock is held; false with `error` set when it could not be taken.
class E2eDatabaseHolder
{
public:
    bool start(const QString& databasePath, int seconds, QByteArray* error);
    // Waits for the lock's release and the program's end.
    bool finish(int timeoutMs);
    bool isHolding() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};
