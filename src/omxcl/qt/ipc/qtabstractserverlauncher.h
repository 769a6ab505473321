#pragma once

#include <QObject>

#include "app/qt/abstracterror.h"

// Starts the server process once and reports how it went (code 0: started).
class QtAbstractServerLauncher : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractServerLauncher(QObject* parent = nullptr);

public slots:
    virtual void launchServer() = 0;

signals:
    void launchServerFinished(AbstractError error);
};
