#pragma once

#include <QSharedPointer>

#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractlxipcpart.h"

// The client end of the authorization part: asks for the state, submits the
// stored password without user action and forgets a rejected one.
class QtLxIpcPasswordCheckClientPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    QtLxIpcPasswordCheckClientPart(const QString& partName, QSharedPointer<QtToggleSwitchSimpleObject> authorizedSwitch,
                                   const QString& storedPassword, QObject* parent = nullptr);

signals:
    void unauthorized();
    void authorized();

public slots:
    void authorize(QString password, bool savePassword);
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    void sendAuthorize(const QString& password);

    QString m_name;
    QSharedPointer<QtToggleSwitchSimpleObject> m_switch;
    QString m_password;
};
