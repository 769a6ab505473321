#pragma once

#include <QMetaType>
#include <QString>

// A user name and password pair.
struct QtNetworkAuthRecord
{
    QString user;
    QString password;

    QtNetworkAuthRecord() = default;
    QtNetworkAuthRecord(const QString& user, const QString& password) : user(user), password(password) {}

    // A record with only a password still counts.
    bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }

    friend bool operator==(const QtNetworkAuthRecord& a, const QtNetworkAuthRecord& b)
    {
        return a.user == b.user && a.password == b.password;
    }
    friend bool operator!=(const QtNetworkAuthRecord& a, const QtNetworkAuthRecord& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(QtNetworkAuthRecord)
