#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AppMiscData;

// The groups of users this installation belongs to, as misc data keeps them.
class AppUsersGroupsManager : public QObject
{
    Q_OBJECT
public:
    explicit AppUsersGroupsManager(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);

    // The integers of the stored text in order; parts that are none are skipped.
    QList<int> usersGroupsIds() const;
    static QString usersGroupsIdsText(const QList<int>& ids);

private:
    QSharedPointer<AppMiscData> m_miscData;
};
