#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when the kernel's mount table changes: the table file of /proc
// (mountinfo, mounts) reports a priority event at every mount and unmount
// in its namespace, so nothing needs to read it in between.
class QtMountTableWatcher : public QObject
{
    Q_OBJECT
public:
    static QString defaultMountTable() { return QStringLiteral("/proc/self/mountinfo"); }

    explicit QtMountTableWatcher(const QString& mountTable = defaultMountTable(), QObject* parent = nullptr);
    ~QtMountTableWatcher() override;

    // False where the table could not be opened: nothing will be reported.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void changed();

private slots:
    void onEvent();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
