#pragma once

#include <QObject>
#include <QPair>
#include <QUrl>

// Recognises the program's own remote-control links ("vlt://remote_control
// ?id=...&password=...") and keeps the last call until the user interface
// takes it. The password stays in memory only and is never logged.
class AppUrlCallProcessor : public QObject
{
    Q_OBJECT
public:
    explicit AppUrlCallProcessor(QObject* parent = nullptr);

    void process(const QUrl& url);
    bool hasRemoteControlCall() const { return !m_remoteId.isEmpty(); }
    // (remote id, password); both empty afterwards.
    QPair<QString, QString> takeRemoteControlCall();

signals:
    void remoteControl();

private:
    QString m_remoteId;
    QString m_password;
};
