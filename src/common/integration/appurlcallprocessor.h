#pragma once

#include "appurlcallhandler.h"

#include <QMutex>
#include <QPair>
#include <QString>

// Keeps the last remote-control link that reached the program as a pending
// call (remote id and password) until the user interface takes it. The
// password is never logged.
class AppUrlCallProcessor : public AppUrlCallHandler
{
    Q_OBJECT
public:
    explicit AppUrlCallProcessor(QObject* parent = nullptr);

    bool canProcess(const QUrl& url) const override;
    void process(const QUrl& url) override;

    bool hasPendingCall() const;
    // (remote id, password); both are cleared.
    QPair<QString, QString> takePendingCall();

signals:
    void remoteControl();

private:
    mutable QMutex m_mutex;
    QString m_remoteId;
    QString m_password;
};
