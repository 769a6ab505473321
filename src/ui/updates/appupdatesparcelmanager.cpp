/*
 * Turns the JSON text of a parcel into signals, one for each known member present; text that is
 * empty, malformed or not an object emits nothing.
 */
#include "appupdatesparcelmanager.h"

#include <QJsonDocument>

AppUpdatesParcelManager::AppUpdatesParcelManager(QObject* parent) : QObject(parent)
{
}

void AppUpdatesParcelManager::parseParcel(const QString& moduleName, const QString& parcel)
{
    Q_UNUSED(moduleName);
    if (parcel.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(parcel.toUtf8());
    if (document.isNull() || !document.isObject())
        return;
    const QJsonObject object = document.object();
    if (object.contains(QLatin1String("banner")))
        emit remoteBannerInfo(object.value(QLatin1String("banner")).toObject());
    // A value that is not a boolean is reported as false.
    if (object.contains(QLatin1String("showDonate")))
        emit showDonate(object.value(QLatin1String("showDonate")).toBool(false));
}
