/*
 * Stores the user name and password typed in QML; the setters ignore equal values, so a two-way
 * binding settles instead of notifying in circles.
 */
#include "questions/cppqmlnetworkauthrecord.h"

CppQmlNetworkAuthRecord::CppQmlNetworkAuthRecord(QObject* parent) : QObject(parent) {}

void CppQmlNetworkAuthRecord::setUser(const QString& user)
{
    if (user == m_record.user)
        return;
    m_record.user = user;
    emit userChanged();
}

void CppQmlNetworkAuthRecord::setPassword(const QString& password)
{
    if (password == m_record.password)
        return;
    m_record.password = password;
    emit passwordChanged();
}
