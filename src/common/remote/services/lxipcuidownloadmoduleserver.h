#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

#include "qtabstractlxipcpart.h"

class AbstractUiDownloadModule;

// One module's custom information values for a peer: each id it asked for
// is sent now, whenever it changes and at every connect. A peer may watch at
// most MaxWatchedIds ids: each one past that is answered with an error.
class LxIpcUiDownloadModuleServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static constexpr int MaxWatchedIds = 256;

    LxIpcUiDownloadModuleServer(QString uid, QPointer<AbstractUiDownloadModule> module, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onCustomInfoChanged(QString id);

private:
    void sendCustomInfo(const QString& id);
    void sendTooManyIds(const QString& id);

    QString m_uid;
    QPointer<AbstractUiDownloadModule> m_module;
    QSet<QString> m_watchedIds;
};
