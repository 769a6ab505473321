#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch;

// Asks, once per process, before a quit that would lose running work. A yes
// is kept for the rest of the process's life.
class AppQuitConfirmationUiManager : public QObject
{
    Q_OBJECT

public:
    explicit AppQuitConfirmationUiManager(QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> guard,
                                          QObject* parent = nullptr);

    bool needsConfirmation() const;
    bool isConfirmed() const { return m_confirmed; }

signals:
    // The receiver asks the user and answers with reportConfirmationRequestResult;
    // with forceSync before it returns.
    void confirmationRequested(bool forceSync, QString message);
    void confirmationResult(bool confirmed);

public slots:
    void requestConfirmation(bool forceSync);
    void reportConfirmationRequestResult(bool confirmed);

private:
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> m_guard;
    bool m_confirmed = false;
};
