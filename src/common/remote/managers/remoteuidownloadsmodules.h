#pragma once

#include <QMap>
#include <QPointer>
#include <QVariantHash>
#include <atomic>

#include "settings/abstractuidownloadsmodules.h"

class RemoteUiDownloadModule;

// The downloads modules of an engine in another process. A message with a
// "region" belongs to the module of that uid; one without, to the list.
class RemoteUiDownloadsModules : public AbstractUiDownloadsModules
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsModules"); }

    explicit RemoteUiDownloadsModules(QObject* parent = nullptr);

    QStringList modulesUids() const override { return m_modulesUids; }
    AbstractUiDownloadModule* module(QString uid) override;
    bool isReady() const { return m_ready; }

public slots:
    void processResponse(const QVariantHash& hash);
    void onConnectChanged(bool connected);

signals:
    void sendRequest(QVariantHash hash);
    void readyStateChanged(bool isReady);

private:
    void takeUids(const QStringList& uids);

    std::atomic_bool m_ready = false;
    QStringList m_modulesUids;
    QMap<QString, QPointer<RemoteUiDownloadModule>> m_modules;
};
