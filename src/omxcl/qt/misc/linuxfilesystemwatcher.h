#pragma once

#include "qt/misc/abstractfilesystemwatcher.h"

#include <QHash>
#include <QSet>

class QSocketNotifier;
class QTimer;

// Watches whole folder trees with inotify: every folder below a watched path
// gets a watch, new folders are added as they appear, and the changes of one
// poll interval are reported once per watched path.
class LinuxFileSystemWatcher : public AbstractFileSystemWatcher
{
    Q_OBJECT
public:
    explicit LinuxFileSystemWatcher(QObject* parent = nullptr);
    ~LinuxFileSystemWatcher() override;

    bool watchesSubfolders() const override { return true; }
    bool limitsWatchedPaths() const override { return false; }

    QStringList watchedPaths() const { return m_roots; }
    // Reports are gathered for this long (100 ms by default).
    void setPollInterval(int msec);

public slots:
    void addPath(QString path) override;
    void addPaths(QStringList paths) override;
    void removePath(QString path) override;
    void removePaths(QStringList paths) override;

private slots:
    void onInotifyReadable();
    void checkChanges();

private:
    void watchTree(const QString& folder);
    void markChanged(const QString& folder);
    void dropRoot(const QString& root, bool ended);

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_pollTimer;
    QStringList m_roots;
    QHash<int, QString> m_folderByWatch;
    QHash<QString, int> m_watchByFolder;
    QSet<QString> m_changedRoots;
    QSet<QString> m_endedRoots;
};
