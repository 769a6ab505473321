/*
 * Keeps an SQLite database exclusively locked from a separate Python process, so that others meet
 * a busy file. start() returns true once the lock is held; finish() waits for its release.
 */
#include "e2edatabaseholder.h"

bool E2eDatabaseHolder::start(const QString& databasePath, int seconds, QByteArray* error)
{
    // Without the flush, Python would buffer the piped "locked" line until after the sleep.
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sqlite3, sys, time\n"
                                    "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                    "db.execute('BEGIN EXCLUSIVE')\n"
                                    "print('locked', flush=True)\n"
                                    "time.sleep(float(sys.argv[2]))\n"
                                    "db.execute('COMMIT')\n"),
                     databasePath, QString::number(seconds)});
    QByteArray said;
    // Output may come in pieces, so it is gathered until the line is whole.
    while (!said.contains("locked\n") && m_process.waitForReadyRead(10000))
        said += m_process.readAllStandardOutput();
    if (said == "locked\n")
        return true;
    if (error)
        *error = m_process.readAllStandardError();
    return false;
}

bool E2eDatabaseHolder::finish(int timeoutMs)
{
    return m_process.waitForFinished(timeoutMs) && m_process.exitCode() == 0;
}
