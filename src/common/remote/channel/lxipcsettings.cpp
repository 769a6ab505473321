/*
 * Mirrors a settings store over a message channel: changes of the local store go out as hashes
 * through sendLx, and hashes from the peer come in through processLx and are written to the store.
 * Each change written for the peer carries m_source, and the onSettings handlers drop signals with
 * that source, so that a received change is not sent back. An end with QueryAllOnConnect sends
 * "queryAll" on each connect and is not ready until it has applied an "all".
 */
#include "lxipcsettings.h"

#include <atomic>

namespace {

// A value that is no map reads as an empty one, and an entry that has no text form, such as a
// QVariantList, as an empty string.
QtAppAbstractSettingsManager::Values readTextMap(const QVariant& value)
{
    QtAppAbstractSettingsManager::Values map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
    {
        // An empty name is no setting.
        if (!it.key().isEmpty())
            map.insert(it.key(), it.value().toString());
    }
    return map;
}

QVariantHash toVariantHash(const QtAppAbstractSettingsManager::Values& map)
{
    QVariantHash hash;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        hash.insert(it.key(), it.value());
    return hash;
}

QString nextChangeSource()
{
    // Atomic, so that parts made in different threads get different texts; the first is
    // "LxIpcSettings#1".
    static std::atomic<int> counter{0};
    return QStringLiteral("LxIpcSettings#%1").arg(++counter);
}

} // namespace

LxIpcSettings::LxIpcSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, int flags,
                             QSet<QString> excludedNames, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_settings(std::move(settings)), m_flags(flags),
      m_excluded(std::move(excludedNames)), m_source(nextChangeSource())
{
    if (has(ForwardAll))
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &LxIpcSettings::onSettingsAllValuesChanged);
    if (has(ForwardReset))
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &LxIpcSettings::onSettingsResetToDefaults);
    if (has(ForwardChanged))
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &LxIpcSettings::onSettingsValuesChanged);
    if (has(QueryAllOnConnect))
        setReady(false);
}

void LxIpcSettings::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("queryAll"))
        sendAll();
    else if (reason == QLatin1String("all"))
    {
        // An end without ApplyAll still takes the "all" that answers its own query: with flags
        // 0x41 it applies one while not ready and ignores later ones until a disconnect.
        if (has(ApplyAll) || (has(QueryAllOnConnect) && !isReady()))
            applyAll(hash);
    }
    else if (reason == QLatin1String("changed"))
    {
        if (has(ApplyChanged))
            applyChanged(hash);
    }
    else if (reason == QLatin1String("resetToDefaults"))
    {
        if (has(ApplyReset))
            applyReset();
    }
}

void LxIpcSettings::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!has(QueryAllOnConnect))
        return;
    if (connected)
        send(QStringLiteral("queryAll"));
    else
        setReady(false);
}

void LxIpcSettings::onSettingsAllValuesChanged(QString source)
{
    if (source != m_source)
        sendAll();
}

void LxIpcSettings::onSettingsResetToDefaults(QString source)
{
    if (source != m_source)
        send(QStringLiteral("resetToDefaults"));
}

void LxIpcSettings::onSettingsValuesChanged(QtStringsPairVector v, QString source)
{
    if (source == m_source)
        return;
    QVariantHash values;
    // A name that occurs twice ends with its later value.
    for (const auto& pair : v)
        values.insert(pair.first, pair.second);
    values = withoutUnsent(std::move(values));
    // A change of unsent names alone sends nothing; one that came with no pairs at all is still
    // forwarded.
    if (values.isEmpty() && !v.isEmpty())
        return;
    send(QStringLiteral("changed"), {{QStringLiteral("values"), values}});
}

void LxIpcSettings::applyAll(const QVariantHash& hash)
{
    auto values = readTextMap(hash.value(QStringLiteral("values")));
    auto defaults = readTextMap(hash.value(QStringLiteral("defaultValues")));
    for (const QString& name : m_excluded)
    {
        values.remove(name);
        defaults.remove(name);
    }
    // Replacing all values must not erase the protected ones.
    const auto kept = localValuesOf(m_excluded + m_unsent);
    // The local value wins over a received one here. An unsent name with no local value keeps what
    // the peer sent, since only excluded names were removed above.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        values.insert(it.key(), it.value());
    // Received {a: 7} over local {a: 0, d: x} gives {a: 7, d: x}. Excluded names were removed from
    // the received defaults, so their local ones come back here.
    const auto localDefaults = m_settings->defaultValues();
    for (auto it = localDefaults.cbegin(); it != localDefaults.cend(); ++it)
    {
        if (!defaults.contains(it.key()))
            defaults.insert(it.key(), it.value());
    }
    // m_source keeps onSettingsAllValuesChanged from answering. Ready comes last, when both values
    // and defaults are in place.
    m_settings->setAllValues(values, m_source);
    m_settings->setDefaultValues(defaults);
    setReady(true);
}

void LxIpcSettings::applyChanged(const QVariantHash& hash)
{
    const auto map = readTextMap(hash.value(QStringLiteral("values")));
    QtStringsPairVector pairs;
    pairs.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
    {
        if (!m_excluded.contains(it.key()))
            pairs.append({it.key(), it.value()});
    }
    m_settings->setValues(pairs, m_source);
}

void LxIpcSettings::applyReset()
{
    if (m_excluded.isEmpty())
    {
        m_settings->resetToDefaults(m_source);
        return;
    }
    // A reset from the peer keeps the protected values: one replacement, so
    // they are never seen at their defaults in between.
    m_settings->setAllValues(excludedLocalValues(), m_source);
}

void LxIpcSettings::sendAll()
{
    send(QStringLiteral("all"),
         {{QStringLiteral("values"), withoutUnsent(toVariantHash(m_settings->values()))},
          {QStringLiteral("defaultValues"), withoutUnsent(toVariantHash(m_settings->defaultValues()))}});
}

void LxIpcSettings::send(const QString& reason, QVariantHash hash)
{
    hash.insert(QStringLiteral("name"), name());
    hash.insert(QStringLiteral("reason"), reason);
    emit sendLx(hash);
}

QtAppAbstractSettingsManager::Values LxIpcSettings::excludedLocalValues() const
{
    return localValuesOf(m_excluded);
}

QVariantHash LxIpcSettings::withoutUnsent(QVariantHash values) const
{
    for (const QString& name : m_unsent)
        values.remove(name);
    return values;
}

QtAppAbstractSettingsManager::Values LxIpcSettings::localValuesOf(const QSet<QString>& names) const
{
    // Names without a local value are left out, so that writing the result back does not create an
    // empty setting.
    QtAppAbstractSettingsManager::Values kept;
    const auto local = m_settings->values();
    for (const QString& name : names)
    {
        const auto it = local.constFind(name);
        if (it != local.cend())
            kept.insert(name, it.value());
    }
    return kept;
}
