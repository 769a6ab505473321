/*
 * Keeps the custom values of one module, fetched from the engine on first use. A miss sends a
 * request and returns an empty value; the answer is stored and announced by customInfoChanged,
 * after which the caller can ask again.
 */
#include "remoteuidownloadmodule.h"

#include "remoteuidownloadsmodules.h"

RemoteUiDownloadModule::RemoteUiDownloadModule(const QString& uid, QObject* parent)
    : AbstractUiDownloadModule(parent), m_uid(uid)
{
}

QVariant RemoteUiDownloadModule::getCustomInfo(QString id)
{
    const auto it = m_customInfo.constFind(id);
    // A stored empty value counts as known and is not asked for again.
    if (it != m_customInfo.constEnd())
        return it.value();
    emit sendRequest({{QStringLiteral("name"), RemoteUiDownloadsModules::name()},
                      {QStringLiteral("region"), m_uid},
                      {QStringLiteral("reason"), QStringLiteral("getCustomInfo")},
                      {QStringLiteral("id"), id}});
    return {};
}

void RemoteUiDownloadModule::processResponse(const QVariantHash& hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("customInfo"))
        return;
    const QString id = hash.value(QStringLiteral("id")).toString();
    const QVariant value = hash.value(QStringLiteral("value"));
    const auto it = m_customInfo.constFind(id);
    // A first answer is announced even when empty; a repeated equal one is not.
    if (it != m_customInfo.constEnd() && it.value() == value)
        return;
    m_customInfo.insert(id, value);
    emit customInfoChanged(id);
}

void RemoteUiDownloadModule::onConnectChanged(bool connected)
{
    if (!connected)
        return;
    // The ids are saved before clearing, and clearing must come first: getCustomInfo sends a
    // request only for an id it does not hold.
    const QStringList ids = m_customInfo.keys();
    m_customInfo.clear();
    for (const QString& id : ids)
        getCustomInfo(id);
}
