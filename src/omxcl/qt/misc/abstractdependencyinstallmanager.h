#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QString>

struct InstallerComponent
{
    QString name;
    QString version;
};

// Installs one outside component: stage 1 downloads it, stage 2 installs it.
class AbstractDependencyInstallManager : public QObject
{
    Q_OBJECT
public:
    enum Stage { NotStarted = 0, Downloading = 1, Installing = 2 };
    enum StageState { Running = 1, Failed = 2, Finished = 3 };

    explicit AbstractDependencyInstallManager(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    virtual InstallerComponent component() const = 0;
    virtual int stage() const = 0;
    virtual int stageState() const = 0;
    virtual AbstractError error() const = 0;
    virtual void install() = 0;
    virtual void abort() = 0;

signals:
    void changed();
    // Percent of the current stage, -1 while it cannot be measured.
    void progress(int percent);
    void installed();
};
