#pragma once

#include "qtabstractlxipcpart.h"

// The engine end of "miscThings": a "shutdown" from the user interface, and
// nothing else, asks the application to quit.
class LxIpcMiscThingsServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcMiscThingsServer(QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

signals:
    void serverShutdownRequested();
};
