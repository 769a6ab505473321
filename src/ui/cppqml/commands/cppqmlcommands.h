#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWeakPointer>

class AppRcPasswordsSqlTable;
class AppUrlCallProcessor;

// Turns a remote-control link that reached the program into a request to show
// the dialog that connects to that remote instance (App.commands). A link from
// outside stores no password by itself: the password waits here until the user
// connects to that very id.
class CppQmlCommands : public QObject
{
    Q_OBJECT
public:
    CppQmlCommands(QWeakPointer<AppRcPasswordsSqlTable> savedPasswords, AppUrlCallProcessor* urlCallProcessor,
                   QObject* parent = nullptr);

    // The remote-control facade calls this when the user connects to remoteId:
    // a password that came with a link for that id is saved for it then.
    void applyPendingPassword(const QString& remoteId);

signals:
    void showConnectToRemoteAppUi(QString remoteId);

public slots:
    void initialize();

private slots:
    void onRemoteControl();

private:
    QWeakPointer<AppRcPasswordsSqlTable> m_savedPasswords;
    QPointer<AppUrlCallProcessor> m_urlCallProcessor;
    QString m_pendingRemoteId;
    QString m_pendingPassword;
};
