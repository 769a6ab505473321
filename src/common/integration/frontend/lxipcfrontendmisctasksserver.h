#pragma once

#include "qtabstractlxipcpart.h"

// The main program's part "miscTasks": a client asks it to raise the main
// window. It never answers.
class LxIpcFrontendMiscTasksServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcFrontendMiscTasksServer(QObject* parent = nullptr);

    static QString name() { return QStringLiteral("miscTasks"); }

public slots:
    void processLx(QVariantHash message) override;

signals:
    void activateMainWindow();
};
