/*
 * Reads a plug-in's update document and settles on one version and package address. A non-empty
 * versions array is searched for an entry whose requirements stay within ApiVersion and
 * FeaturesLevel; without one, both values come from the root object. Either route ends in the same
 * checks of version and address, and the first failure is kept in m_error and ends the parsing.
 */
#include "update/apppluginupdateinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// A whole JSON number; anything else reads as 0.
int intOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Range first: casting a huge double is undefined.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
        return 0;
    return int(d);
}

} // namespace

AppPluginUpdateInfo::AppPluginUpdateInfo(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        m_error = genericError(7, "apppluginupdateinfo,107", "Invalid update info json");
        return;
    }
    const QJsonObject root = doc.object();
    const QJsonArray versions = root.value(QStringLiteral("versions")).toArray();
    if (versions.isEmpty()) {
        m_version = root.value(QStringLiteral("version")).toString();
        const QString url = root.value(QStringLiteral("distributiveUrl")).toString();
        if (!url.isEmpty())
            m_distributiveUrl = QUrl(url);
    } else {
        int chosenApi = -1;
        int chosenFeatures = -1;
        for (const QJsonValue& item : versions) {
            const QJsonObject element = item.toObject();
            const int api = intOf(element.value(QStringLiteral("minApiVersion")));
            // Below API 2 there were no features levels: every package counts as level 1.
            const int features = api >= 2 ? intOf(element.value(QStringLiteral("minFeaturesLevel"))) : 1;
            // A missing, fractional or non-positive number makes the whole document invalid, even
            // if an earlier entry was usable.
            if (api <= 0 || features <= 0) {
                m_error = genericError(7, "apppluginupdateinfo,56", "Invalid update info json");
                return;
            }
            if (api > ApiVersion || features > FeaturesLevel)
                continue;
            // An entry replaces the choice only if it asks for more in at least one number: after
            // API 7 with level 2, another 7 and 2 is passed over, while 8 and 2 is taken.
            if (chosenApi != -1 && api <= chosenApi && features <= chosenFeatures)
                continue;
            m_version = element.value(QStringLiteral("version")).toString();
            const QString url = element.value(QStringLiteral("distributiveUrl")).toString();
            if (!url.isEmpty())
                m_distributiveUrl = QUrl(url);
            chosenApi = api;
            chosenFeatures = features;
        }
    }
    // Also reached when no entry fits the limits, since m_version then stays empty.
    if (m_version.isEmpty()) {
        m_error = genericError(7, "apppluginupdateinfo,91", "Invalid version");
        return;
    }
    if (!m_distributiveUrl.isValid() || m_distributiveUrl.scheme().isEmpty())
        m_error = genericError(7, "apppluginupdateinfo,99", "Invalid distributive URL");
}
