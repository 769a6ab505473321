#pragma once

#include "qt/misc/shutdown/qtappautoshutdownpreventobject.h"

#include <QWeakPointer>

class QtProcessLaunchManager;

// Keeps the program from shutting down by itself while a launcher runs programs.
class QtProcessLaunchManagerAppAutoShutdownPreventObject : public QtAppAutoShutdownPreventObject
{
    Q_OBJECT
public:
    explicit QtProcessLaunchManagerAppAutoShutdownPreventObject(QWeakPointer<QtProcessLaunchManager> launcher,
                                                                QObject* parent = nullptr);

    bool preventsAutoShutdown() const override;

private slots:
    void onRunning(bool isRunning);

private:
    QWeakPointer<QtProcessLaunchManager> m_launcher;
};
