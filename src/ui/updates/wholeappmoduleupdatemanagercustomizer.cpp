/*
 * Supplies the update check with this program's address, data and result handling, on top of the
 * settings handed to the base class. The query helper and statistics stay shared with their other
 * holders and are read when an address is built; a check that succeeded then reports back to the
 * same statistics.
 */
#include "wholeappmoduleupdatemanagercustomizer.h"

#include <QDir>
#include <QStandardPaths>

#include "appserverqueryhelper.h"
#include "makeupdatecheckurl.h"
#include "statstosendwithautoupdate.h"

// The version source is copied, not moved, because the folder argument reads it in the same call
// and argument order is unspecified. A null source gives an empty module name.
WholeAppModuleUpdateManagerCustomizer::WholeAppModuleUpdateManagerCustomizer(
    QSharedPointer<AbstractDownloadFactory> downloadsEnvironment, const QString& adminServiceName,
    std::shared_ptr<ModuleManager> versionSource, bool appFolderWritable,
    QSharedPointer<AppServerQueryHelper> queryHelper, QSharedPointer<StatsToSendWithAutoUpdate> stats, bool portable)
    : QtAppModuleUpdateManagerCustomizer(
          std::move(downloadsEnvironment), adminServiceName, versionSource, QString(), false, true, appFolderWritable,
          downloadFolderFor(versionSource ? QString::fromStdString(versionSource->name()) : QString()), portable,
          true),
      m_queryHelper(std::move(queryHelper)),
      m_stats(std::move(stats)),
      m_portable(portable)
{
}

QString WholeAppModuleUpdateManagerCustomizer::downloadFolderFor(const QString& moduleName)
{
    // A per-user folder rather than the shared temporary one: nobody else can
    // swap the installer between its check and its start.
    const QString base = defaultDownloadFolder();
    return QDir(base).filePath(QString::fromLatin1(DownloadFolderId) + QLatin1Char('/') + moduleName);
}

QString WholeAppModuleUpdateManagerCustomizer::updateCheckUrl(update_initiator initiator, unsigned initiatorId)
{
    return makeUpdateCheckUrl(unsigned(initiator), initiatorId, m_queryHelper.data(), m_stats.data(), m_portable);
}

QByteArray WholeAppModuleUpdateManagerCustomizer::updateCheckData(update_initiator, unsigned)
{
    // This customizer adds nothing here; its query and statistics travel in the address.
    return QByteArray();
}

void WholeAppModuleUpdateManagerCustomizer::onUpdateCheckFinished(bool succeeded)
{
    // A failed check leaves the statistics untouched, and they may be null.
    if (succeeded && m_stats)
        m_stats->requestSubmitted();
}
