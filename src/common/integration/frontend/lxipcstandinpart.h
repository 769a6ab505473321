#pragma once

#include "qtabstractlxipcpart.h"

// Holds a part's name in a composite until the part itself is built: always
// ready, ignores every message and sends nothing.
class LxIpcStandInPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcStandInPart(QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash message) override;
};
