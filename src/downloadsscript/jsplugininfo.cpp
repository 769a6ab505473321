/*
 * Reads a plug-in's manifest into members and expands the environment references in its allowed
 * paths. A file or a given text ends up in the same parser, which returns silently when an
 * essential is missing: a JSON object, a uuid or a script list. The valid flag is set on the last
 * line, after the other members have been filled.
 */
#include "jsplugininfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// Text members of a wrong JSON type read as empty.
QStringList jsPluginStrings(const QJsonValue& value)
{
    QStringList out;
    // An item of a wrong type keeps its place: ["a.js", 5] gives "a.js" and an empty text, which
    // jsPluginCodeUrls later refuses as a script. A value that is no array gives an empty list.
    for (const QJsonValue& v : value.toArray())
        out << (v.isString() ? v.toString() : QString());
    return out;
}

// Only a JSON number holding an int32 integer counts; 2.0 does, 2.5 and 1e10 don't.
int jsPluginWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined behaviour.
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

} // namespace

JsPluginInfo::JsPluginInfo(const QString& path) : m_path(path)
{
    queryInfo();
}

JsPluginInfo::JsPluginInfo(const QByteArray& manifest)
{
    // An empty text is not parsed at all; the members keep their defaults and the object stays
    // invalid.
    if (!manifest.isEmpty())
        queryInfo(manifest);
}

void JsPluginInfo::reload()
{
    if (!m_path.isEmpty())
        queryInfo();
}

void JsPluginInfo::queryInfo()
{
    QFile file(m_path + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    queryInfo(file.readAll());
}

void JsPluginInfo::queryInfo(const QByteArray& manifest)
{
    const QJsonDocument doc = QJsonDocument::fromJson(manifest);
    // Nothing has been assigned yet, so a reload that meets broken JSON keeps the former values.
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    m_uuid = o.value("uuid").toString();
    if (m_uuid.isEmpty())
        return;
    m_author = o.value("author").toString();
    m_name = o.value("name").toString();
    m_description = o.value("description").toString();
    m_version = o.value("version").toString();
    if (!m_path.isEmpty()) {
        const QString icon = o.value("icon").toString();
        if (!icon.isEmpty()) {
            QString folder = m_path;
            if (!folder.endsWith('/') && !folder.endsWith('\\'))
                folder += '/';
            m_iconUrl = QUrl::fromLocalFile(folder + icon);
        }
    }
    // Only a JSON true counts; the text "true" or the number 1 reads as false.
    m_mediaParser = o.value("mediaParser").toBool();
    m_mediaListParser = o.value("mediaListParser").toBool();
    m_scripts = jsPluginStrings(o.value("scripts"));
    // On a first read such a plug-in stays invalid, though its uuid, name and version can already
    // be read.
    if (m_scripts.isEmpty())
        return;
    const QStringList permissions = jsPluginStrings(o.value("permissions"));
    m_permissions = QSet<QString>(permissions.begin(), permissions.end());
    // The loop below appends, so without this a reload would list each dependency twice.
    m_dependencies.clear();
    const QJsonObject deps = o.value("dependencies").toObject();
    for (auto it = deps.begin(); it != deps.end(); ++it) {
        // A dependency whose value is no object is skipped; one without "minVersion" is kept with
        // an empty version.
        if (it.value().isObject())
            m_dependencies.append({it.key(), it.value().toObject().value("minVersion").toString()});
    }
    const QString update = o.value("updateUrl").toString();
    if (!update.isEmpty())
        m_updateUrl = QUrl(update, QUrl::TolerantMode);
    for (auto [key, field] : {std::pair{"minApiVersion", &m_minApiVersion},
                              std::pair{"minFeaturesLevel", &m_minFeaturesLevel},
                              std::pair{"targetApiVersion", &m_targetApiVersion}}) {
        const int n = jsPluginWholeNumber(o.value(QLatin1String(key)));
        // 0 means no usable number, and the field then keeps its value: a "targetApiVersion" of
        // 7.5 leaves the default 5 on a first read.
        if (n > 0)
            *field = n;
    }
    m_allowedPaths = jsPluginStrings(o.value("allowedPaths"));
    m_valid = true;
}

QString JsPluginInfo::expandEnvironmentReferences(const QString& text)
{
    // The limit counts a terminating zero, as the Windows call did.
    constexpr qsizetype kMaxLength = 9999 - 1;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        // With A set to "/a", "%A%/x" gives open 0, close 2 and the name "A"; the scan goes on at
        // 3, finds no further reference and copies "/x", which makes "/a/x". Inserted values are
        // not scanned again.
        const qsizetype open = text.indexOf('%', i);
        const qsizetype close = open < 0 ? -1 : text.indexOf('%', open + 1);
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        const QByteArray key = name.toLocal8Bit();
        // An unknown reference is copied with both its signs and the scan resumes behind it: with
        // X unset, "%X%A%" stays whole, since the last "%" has no partner left. "%%" has an empty
        // name and stays too.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(key.constData()))
            out += qEnvironmentVariable(key.constData());
        else
            out += QStringView(text).mid(open, close - open + 1);
        i = close + 1;
        // Stops early when references make the text grow. The tail is added just before the break
        // above, past this test, so the return checks the length again: 9998 characters pass, 9999
        // give an empty text.
        if (out.size() > kMaxLength)
            return {};
    }
    return out.size() > kMaxLength ? QString() : out;
}

QStringList JsPluginInfo::thisMachineAllowedPaths() const
{
    QStringList out;
    for (const QString& entry : m_allowedPaths) {
        // Only entries that begin with "%" are granted; a fixed path such as "C:/data" is dropped.
        if (!entry.startsWith('%'))
            continue;
        QString expanded = expandEnvironmentReferences(entry);
        if (expanded.isEmpty())
            continue;
        out << expanded.replace('\\', '/');
    }
    return out;
}
