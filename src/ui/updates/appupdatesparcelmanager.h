#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Reads the parcel of an update reply: a banner to install and whether the
// donate prompt may show.
class AppUpdatesParcelManager : public QObject
{
    Q_OBJECT
public:
    explicit AppUpdatesParcelManager(QObject* parent = nullptr);

signals:
    // The banner's JSON object, members "id", "url", "signDataUrl", "type".
    void remoteBannerInfo(const QJsonObject& banner);
    void showDonate(bool enable);

public slots:
    void parseParcel(const QString& moduleName, const QString& parcel);
};
