#pragma once

#include <QObject>
#include <QString>

// This instance's remote-control identity: the id other instances enter to
// connect here (the subject name of its stored identity certificate).
class AppRcPeerIdentityKeeper : public QObject
{
    Q_OBJECT
public:
    explicit AppRcPeerIdentityKeeper(QObject* parent = nullptr);

    // Empty while there is no identity.
    QString id() const;
    void setId(const QString& id);

signals:
    void identityChanged();

private:
    QString m_id;
};
