#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractDownloadsInfosChanger;

// The engine end of "downloadsInfosChanger": applies a user interface's
// changes through the engine's changer, which decides what a peer may change.
class LxIpcDownloadsInfosChangerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcDownloadsInfosChangerServer(QSharedPointer<AbstractDownloadsInfosChanger> changer,
                                     QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<AbstractDownloadsInfosChanger> m_changer;
};
