#pragma once

#include "qtabstractlxipcpart.h"

// The client end of "miscTasks": asks the running user interface to bring
// its main window to the front. Nothing comes back.
class LxIpcMiscTasksClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcMiscTasksClient(QObject* parent = nullptr);

    static QString name() { return QStringLiteral("miscTasks"); }

public slots:
    void processLx(QVariantHash hash) override;
    void activateMainWindow();
};
