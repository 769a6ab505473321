#pragma once

#include <QObject>
#include <QString>

// Connections of this user interface to other instances.
class AppRcClientManager : public QObject
{
    Q_OBJECT
public:
    explicit AppRcClientManager(QObject* parent = nullptr);
    ~AppRcClientManager() override;

public slots:
    // Kept, enciphered with the other remote passwords, for the next
    // connection to `remoteId`.
    virtual void setRemotePassword(QString remoteId, QString password) = 0;
};
