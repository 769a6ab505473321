#pragma once

#include <QString>

// A file of the current user only (0600, no symbolic link followed, owner
// checked), kept open for the locks held on it. A process that dies loses
// its locks, so nothing it held blocks the next start.
class QtUserOnlyFile
{
public:
    QtUserOnlyFile() = default;
    ~QtUserOnlyFile();
    QtUserOnlyFile(const QtUserOnlyFile&) = delete;
    QtUserOnlyFile& operator=(const QtUserOnlyFile&) = delete;

    // A name relative to the folder (the user's runtime folder when empty);
    // any character a file name cannot hold becomes "_".
    static QString pathFor(const QString& name, const QString& suffix, const QString& folder = QString());

    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // flock(2): blocking exclusive, non-blocking attempts, shared, release.
    bool lockExclusive();
    bool tryLockExclusive();
    bool tryLockShared();
    bool lockShared();
    bool unlock();

private:
    bool flockRetrying(int operation);

    int m_fd = -1;
    QString m_path;
    QString m_error;
};
