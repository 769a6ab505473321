#pragma once

#include <QSharedPointer>

#include "qtabstractpasswordkeeper.h"

class AppMiscData;

// The password a remote user interface must give before it may use this
// instance's remote-control server; kept ciphered in the misc data.
class AppRcServerPasswordKeeper : public QtAbstractPasswordKeeper
{
    Q_OBJECT
public:
    explicit AppRcServerPasswordKeeper(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);

    // Any thread: the misc data guards its values.
    QString password() const override;

public slots:
    // Stores in the keeper's thread; from another thread it is posted there.
    void setPassword(QString password) override;

private:
    QSharedPointer<AppMiscData> m_miscData;
};
