#pragma once

#include <QHash>
#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractUiDownloadsModules;
class LxIpcUiDownloadModuleServer;

// The engine end of "uiDownloadsModules": the modules' uids on every connect
// and change, and one sub-part per module a peer names in "region". A region
// that names no module gets no sub-part: its messages are dropped.
class LxIpcUiDownloadsModulesServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsModules"); }

    explicit LxIpcUiDownloadsModulesServer(QSharedPointer<AbstractUiDownloadsModules> modules,
                                           QObject* parent = nullptr);
    ~LxIpcUiDownloadsModulesServer() override;

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onModulesUidsChanged();

private:
    void sendUids();
    LxIpcUiDownloadModuleServer* modulePart(const QString& uid);

    QSharedPointer<AbstractUiDownloadsModules> m_modules;
    QHash<QString, QSharedPointer<LxIpcUiDownloadModuleServer>> m_moduleParts;
};
