#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>

// Storages that must not be used for now (a volume about to be removed).
class QtForbiddenStoragesManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread.
    bool isForbidden(int id) const;

signals:
    void changed(int id, bool isForbidden);

public slots:
    void forbidStorage(int id, bool forbid);

private:
    mutable QMutex m_mutex;
    QSet<int> m_forbidden;
};
