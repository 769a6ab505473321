/*
 * Groups single associations into integrations that are switched as a whole. Each record is a set
 * of callbacks over AppAssociationsManager, which keeps the real state, so no on/off state is
 * cached here. The constructor forwards the changed signal, builds the records and then runs
 * checkAll, which switches an integration on again if its auto-check setting is on and it was
 * lost.
 */
#include "appintegrationsmanager.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appassociationsmanager.h"

namespace {

const QString DefaultTorrentClient = QStringLiteral("APPBTSETDEFTRCLIENT");
// Both ids must match those in AppAssociationsManager::initializeRecords; without the magnet one
// no integration is recorded.
const QString MagnetAssociation = QStringLiteral("APPBTMGNTASSOC");
const QString TorrentAssociation = QStringLiteral("APPBTTRNTASSOC");

} // namespace

AppIntegrationsManager::AppIntegrationsManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                               QSharedPointer<AppAssociationsManager> associations, bool portable,
                                               QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_associations(std::move(associations)), m_portable(portable)
{
    // The associations are required, the settings may be null. One switch can emit changed twice,
    // once for each association.
    connect(m_associations.data(), &AppAssociationsManager::changed, this, &AppIntegrationsManager::changed);
    initializeRecords();
    checkAll();
}

AppIntegrationsManager::~AppIntegrationsManager()
{
    if (!m_portable)
        return;
    for (const IntegrationRecord& record : std::as_const(m_records)) {
        // With only one of the two associations held this is false, and that one is left to the
        // destructor of AppAssociationsManager.
        if (record.isEnabled())
            record.enable(false);
    }
}

void AppIntegrationsManager::initializeRecords()
{
    if (!m_associations->hasAssociation(MagnetAssociation))
        return;
    // The callbacks hold a plain pointer, valid because m_associations keeps the object alive as
    // long as the records.
    AppAssociationsManager* associations = m_associations.data();
    IntegrationRecord record;
    record.isEnabled = [associations] {
        return associations->isAssociationEnabled(MagnetAssociation)
            && associations->isAssociationEnabled(TorrentAssociation);
    };
    record.enable = [associations](bool on) {
        associations->enableAssociation(MagnetAssociation, on);
        associations->enableAssociation(TorrentAssociation, on);
    };
    record.refresh = [associations] { associations->refresh(); };
    record.autoCheckSettingName = DefaultTorrentClient + QStringLiteral("_AutoCheck");
    m_records.insert(DefaultTorrentClient, record);
}

bool AppIntegrationsManager::isIntegrationSupported(const QString& id) const
{
    return m_records.contains(id);
}

bool AppIntegrationsManager::isIntegrationEnabled(const QString& id) const
{
    const auto record = m_records.constFind(id);
    return record != m_records.cend() && record->isEnabled();
}

bool AppIntegrationsManager::isIntegrationAutoCheckEnabled(const QString& id) const
{
    const auto record = m_records.constFind(id);
    return record != m_records.cend() && isAutoCheckOn(*record);
}

void AppIntegrationsManager::enableIntegration(QString id, bool enable)
{
    const auto record = m_records.constFind(id);
    // The callback may only queue the work in the associations' thread, so isIntegrationEnabled
    // can still give the old state on return.
    if (record != m_records.cend())
        record->enable(enable);
}

void AppIntegrationsManager::enableIntegrationAutoCheck(QString id, bool enable)
{
    const auto record = m_records.constFind(id);
    if (record == m_records.cend() || !m_settings)
        return;
    // isAutoCheckOn reads this text back as a number, so "1" is on and "0" is off.
    m_settings->setValues({{record->autoCheckSettingName, enable ? QStringLiteral("1") : QStringLiteral("0")}},
                          QString());
}

void AppIntegrationsManager::refresh()
{
    for (const IntegrationRecord& record : std::as_const(m_records))
        record.refresh();
}

void AppIntegrationsManager::checkAll()
{
    for (const IntegrationRecord& record : std::as_const(m_records)) {
        if (isAutoCheckOn(record) && !record.isEnabled())
            record.enable(true);
    }
}

bool AppIntegrationsManager::isAutoCheckOn(const IntegrationRecord& record) const
{
    return m_settings && m_settings->value(record.autoCheckSettingName).toInt() != 0;
}
