#pragma once

#include <QObject>
#include <QSharedPointer>

class AppQuitConfirmationUiManager;
class QSessionManager;

// Asks before the desktop session ends while work that cannot be resumed
// runs, and asks the session manager to cancel the logout on a no.
class AppQuitConfirmationAtOsShutdownManager : public QObject
{
    Q_OBJECT

public:
    // What the handling needs of the session manager's request.
    class SessionEnd
    {
    public:
        virtual ~SessionEnd() = default;
        virtual bool allowsInteraction() = 0;
        virtual void release() = 0;
        virtual void cancel() = 0;
    };

    explicit AppQuitConfirmationAtOsShutdownManager(QSharedPointer<AppQuitConfirmationUiManager> quitConfirmation,
                                                    QObject* parent = nullptr);

    void handleSessionEnd(SessionEnd& session);

public slots:
    void onCommitDataRequest(QSessionManager& m);

private:
    QSharedPointer<AppQuitConfirmationUiManager> m_quitConfirmation;
};
