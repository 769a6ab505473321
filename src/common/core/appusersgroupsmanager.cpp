/*
 * Converts between the comma-separated id text of misc data and a list of integers; without misc
 * data the list is empty.
 */
#include "appusersgroupsmanager.h"

#include <QStringList>

#include "appmiscdata.h"

AppUsersGroupsManager::AppUsersGroupsManager(QSharedPointer<AppMiscData> miscData, QObject* parent)
    : QObject(parent), m_miscData(std::move(miscData))
{
}

QList<int> AppUsersGroupsManager::usersGroupsIds() const
{
    QList<int> ids;
    const QString text = m_miscData ? m_miscData->usersGroupsIds() : QString();
    if (text.isEmpty())
        return ids;
    // For "5,,x,9" the empty part and "x" fail toInt, so the result is 5 and 9.
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int id = part.toInt(&ok, 10);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString AppUsersGroupsManager::usersGroupsIdsText(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(','));
}
