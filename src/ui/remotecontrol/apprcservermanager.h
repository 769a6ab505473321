#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QString>

// The remote-control server of this instance as its user interface sees it.
// The reads are made in the manager's thread.
class AppRcServerManager : public QObject
{
    Q_OBJECT
public:
    // Every start stage passed.
    static constexpr int LastStage = 7;
    enum StageState { StageInProgress = 0, StageInProgressAgain = 1, StageFailed = 2, StageDone = 3 };
    enum Reachability { Unreachable = 0, Reachable = 1, ReachabilityUnknown = 2 };

    explicit AppRcServerManager(QObject* parent = nullptr);
    ~AppRcServerManager() override;

    virtual bool isEnabled() const = 0;
    // 0 to LastStage.
    virtual int stage() const = 0;
    virtual StageState stageState() const = 0;
    virtual AbstractError stageError() const = 0;
    virtual Reachability reachability() const = 0;
    virtual QString password() const = 0;

public slots:
    // Stores the remote-access setting.
    virtual void enable(bool enable) = 0;
    virtual void generateNewPassword() = 0;

signals:
    void changed();
};
