/*
 * Wraps a credentials record so that QML can edit its user and password as properties, while C++
 * takes the finished record as a whole.
 */
#pragma once

#include "app/qt/qtnetworkauthrecord.h"

#include <QObject>

// The credentials QML fills in for one question.
class CppQmlNetworkAuthRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
public:
    explicit CppQmlNetworkAuthRecord(QObject* parent = nullptr);

    QString user() const { return m_record.user; }
    QString password() const { return m_record.password; }
    void setUser(const QString& user);
    void setPassword(const QString& password);
    // Refers to this object's own member; copy it if it must outlive the object.
    const QtNetworkAuthRecord& record() const { return m_record; }

signals:
    void userChanged();
    void passwordChanged();

private:
    QtNetworkAuthRecord m_record;
};
