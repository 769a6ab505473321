// The parcel of an update reply: any text gives at most a banner and then a
// donate answer, and only from a JSON object that carries them.
#include <QJsonDocument>
#include <QJsonObject>

#include "appupdatesparcelmanager.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString parcel = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    AppUpdatesParcelManager manager;
    QStringList seen;
    QObject::connect(&manager, &AppUpdatesParcelManager::remoteBannerInfo, [&](const QJsonObject&) { seen << "b"; });
    QObject::connect(&manager, &AppUpdatesParcelManager::showDonate, [&](bool) { seen << "d"; });
    manager.parseParcel(QStringLiteral("Veltrane"), parcel);
    const QJsonObject object = QJsonDocument::fromJson(parcel.toUtf8()).object();
    QStringList expected;
    if (object.contains(QLatin1String("banner")))
        expected << "b";
    if (object.contains(QLatin1String("showDonate")))
        expected << "d";
    if (seen != expected)
        __builtin_trap();
    return 0;
}
