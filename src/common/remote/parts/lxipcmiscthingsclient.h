#pragma once

#include "qtabstractlxipcpart.h"

// The user-interface end of "miscThings": asks the engine process to shut
// down. It ignores whatever comes back.
class LxIpcMiscThingsClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcMiscThingsClient(QObject* parent = nullptr);

    static QString name() { return QStringLiteral("miscThings"); }

public slots:
    void processLx(QVariantHash hash) override;
    void sendShutdownCommand();
};
