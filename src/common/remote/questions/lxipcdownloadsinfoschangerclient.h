#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class RemoteDownloadsInfosChanger;

// The user-interface end of "downloadsInfosChanger": carries the remote
// changer's messages; the engine never answers on it.
class LxIpcDownloadsInfosChangerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsInfosChangerClient(QObject* parent = nullptr);

    QSharedPointer<RemoteDownloadsInfosChanger> changer() const { return m_changer; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteDownloadsInfosChanger> m_changer;
};
