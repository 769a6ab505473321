#pragma once

#include <QSharedPointer>

#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractlxipcpart.h"
#include "qtpasswordcheck.h"

// The server end of the authorization part on one connection: switches the
// connection's authorized gate on after the first right password.
class QtLxIpcPasswordCheckServerPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    QtLxIpcPasswordCheckServerPart(const QString& partName, QSharedPointer<QtToggleSwitchSimpleObject> authorizedSwitch,
                                   QSharedPointer<QtPasswordCheck> check, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onResult(int checkId, bool isEqual);

private:
    QString m_name;
    QSharedPointer<QtToggleSwitchSimpleObject> m_switch;
    QSharedPointer<QtPasswordCheck> m_check;
    int m_checkId = 0;
};
