#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class RemoteDownloadsMergeOptionsChooser;

// The engine end of "downloadsMergeOptionsChooser": owns the chooser that
// the engine's united chooser asks on behalf of this connection.
class LxIpcRemoteDownloadsMergeOptionsChooserClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcRemoteDownloadsMergeOptionsChooserClient(QObject* parent = nullptr);

    QSharedPointer<RemoteDownloadsMergeOptionsChooser> chooser() const { return m_chooser; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteDownloadsMergeOptionsChooser> m_chooser;
};
