#pragma once

#include <QHash>
#include <QVariantHash>

#include "settings/abstractuidownloadmodule.h"

// One downloads module of an engine in another process: the custom values
// it has answered, asked again after each reconnect.
class RemoteUiDownloadModule : public AbstractUiDownloadModule
{
    Q_OBJECT
public:
    RemoteUiDownloadModule(const QString& uid, QObject* parent = nullptr);

    QString uid() const { return m_uid; }
    bool hasCustomInfoValue(QString id) const override { return m_customInfo.contains(id); }
    QVariant getCustomInfo(QString id) override;

public slots:
    void processResponse(const QVariantHash& hash);
    void onConnectChanged(bool connected);

signals:
    void sendRequest(QVariantHash hash);

private:
    const QString m_uid;
    QHash<QString, QVariant> m_customInfo;
};
