/*
 * Moves the old data over in one pass, in which run() drives the rest. It first has collect()
 * build the complete Vlt6ImportSet in memory, then opens a transaction and hands the set to
 * write(). write() and applySettings() stop at the first save that fails and return false, and
 * run() answers that with a rollback. The done mark is the last value written inside the
 * transaction. applyAfterCommit() stores the installation id and the ini values once the commit
 * has succeeded.
 */
#include "dataimportmanagerfromvlt5tovlt6.h"

#include "appmiscdata.h"
#include "appqsettings.h"
#include "appsettingsmanager.h"
#include "appuuidmanager.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "portableversionmanager.h"
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/downloads/abstractdownloadstagssqltable.h"
#include "qt/db/downloads/pathbyfiletypesqltable.h"
#include "qt/db/downloads/pathbyurlhashsqltable.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qt/misc/qtsystemthememanager.h"
#include "qtapplogstream.h"
#include "vlt5companioncollector.h"
#include "vlt5data.h"
#include "vlt5downloadscollector.h"
#include "vlt5settingscollector.h"
#include "vlt6data.h"

// The default reader creates its theme manager when it is called, not here, so building the import
// object does not ask the system for anything.
DataImportManagerFromVlt5ToVlt6::DataImportManagerFromVlt5ToVlt6(QSharedPointer<Vlt5Data> source,
                                                                 QSharedPointer<Vlt6Data> target, QObject* parent)
    : AbstractDataImportManager(parent), m_source(std::move(source)), m_target(std::move(target)),
      m_themeReader([] { return QtSystemThemeManager().theme(); })
{
}

bool DataImportManagerFromVlt5ToVlt6::isImportDone()
{
    // Tests one bit, so other bits in the same value do not affect the answer.
    return (m_target->core->miscData()->flags() & ImportDoneFlag) != 0;
}

Vlt6ImportSet DataImportManagerFromVlt5ToVlt6::collect(AbstractError& error) const
{
    // The order matters: schedules, tags and previews are translated through the id maps and tag
    // lists that the downloads collector fills.
    Vlt6ImportSet set;
    set.downloads =
            Vlt5DownloadsCollector(*m_source, m_target->nextDownloadId, m_target->existingTorrentGuids, error).collect();
    // Keeps a reference to set.downloads, which must not be replaced while the companion is in
    // use.
    const Vlt5CompanionCollector companion(*m_source, set.downloads);
    set.schedules = companion.schedules();
    companion.tags(*m_target->tagsTable, set);
    set.recentFolders = m_source->folderHistory;
    set.foldersByUrl = m_source->urlFolderPairs;
    set.foldersByFileType = companion.foldersByFileType();
    set.credentials = companion.credentials(m_target->storedPasswordScopes);
    // Takes preview ids from the target's counter now, although the rows are written later, so
    // that images and downloads can refer to each other within the set.
    companion.previews(m_target->core->miscData()->devicePixelRatio(), *m_target->nextPreviewId, set);
    // Without old settings, set.settings keeps its default values.
    if (m_source->settingsMgr) {
        const auto mapper = m_target->core->portableVersionManager()->pathsMapper();
        set.settings = Vlt5SettingsCollector::collect(*m_source->settingsMgr, *m_target->core->settingsManager(),
                                                      m_target->storedPasswordScopes, mapper.data());
    }
    return set;
}

bool DataImportManagerFromVlt5ToVlt6::run()
{
    if (isImportDone())
        return false;
    // Comes before collect(), which relies on the target's id counters, torrent guids and password
    // scopes.
    m_target->readStored();
    m_importError = AbstractError();
    const Vlt6ImportSet set = collect(m_importError);
    // A collection error does not stop the import. The remaining data is written and marked as
    // done, so the items left out are not tried again by a later run.
    if (m_importError.isError())
        OMX_LOG_DEFAULT << "[DataImportManagerFromVlt5ToVlt6]: some old data was left out: "
                        << QString::fromStdString(m_importError.source);

    const auto database = m_target->core->databaseManager();
    // Held until run() returns, so it covers the whole transaction and applyAfterCommit() as well.
    SqlDatabaseWriteLocker locker(database.data());
    QSqlDatabase& handle = database->database();
    // Without a transaction a failure would leave half an import behind.
    if (!handle.transaction()) {
        OMX_LOG_DEFAULT << "[DataImportManagerFromVlt5ToVlt6]: ERROR: no transaction, nothing imported";
        return false;
    }
    if (!write(set)) {
        handle.rollback();
        OMX_LOG_DEFAULT << "[DataImportManagerFromVlt5ToVlt6]: ERROR: a write failed, nothing imported";
        return false;
    }
    if (!handle.commit()) {
        // SQLite keeps a transaction whose commit failed open.
        handle.rollback();
        OMX_LOG_DEFAULT << "[DataImportManagerFromVlt5ToVlt6]: ERROR: commit failed, nothing imported";
        return false;
    }
    // The import counts as done from here on: a failed ini write is logged, but run() still
    // returns true.
    applyAfterCommit(set.settings);
    return true;
}

// Must run inside the transaction opened by run(). On false, earlier saves of the same call are
// still pending and the caller has to roll them back.
bool DataImportManagerFromVlt5ToVlt6::write(const Vlt6ImportSet& set)
{
    Vlt6Data& t = *m_target;
    for (const auto& [id, info] : set.downloads.downloads) {
        AbstractDownloadsInfosKeeper::InfoRef ref;
        ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create(info);
        // The table takes a record together with its lock. This copy is not shared with other
        // code, so a new lock is enough.
        ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
        if (!t.downloadsTable->save(id, ref))
            return false;
    }
    for (const auto& [scope, record] : set.credentials) {
        if (!t.networkPasswordsTable->save(scope, record))
            return false;
    }
    for (const auto& [id, record] : set.schedules) {
        if (!t.scheduleRecordsTable->save(id, record))
            return false;
    }
    for (const auto& [id, preview] : set.previewImages) {
        if (!t.previewsTable->save(id, preview))
            return false;
    }
    for (const auto& [id, info] : set.downloadPreviews) {
        if (!t.downloadsPreviewsTable->save(id, info))
            return false;
    }
    if (!applySettings(set.settings))
        return false;
    for (const auto& [id, tag] : set.newTags) {
        if (!t.tagsTable->save(id, tag))
            return false;
    }
    for (const auto& [id, tags] : set.downloadTags) {
        if (!t.downloadsTagsTable->save(id, tags))
            return false;
    }
    const auto misc = t.core->miscData();
    // With no old folders the merge would give back the current list unchanged, so the write is
    // skipped.
    if (!set.recentFolders.isEmpty() &&
        !misc->setRecentFolders(Vlt5CompanionCollector::mergedRecentFolders(set.recentFolders, misc->recentFolders())))
        return false;
    for (const auto& [type, folder] : set.foldersByFileType) {
        if (!t.pathByFileTypeTable->write(type, folder))
            return false;
    }
    for (const auto& [url, folder] : set.foldersByUrl) {
        if (!t.pathByUrlHashTable->write(url, folder))
            return false;
    }
    // The mark commits with the data or not at all.
    return misc->setFlags(misc->flags() | ImportDoneFlag);
}

// Called from write(), so these values and the proxy passwords are rolled back together with the
// downloads.
bool DataImportManagerFromVlt5ToVlt6::applySettings(const Vlt6SettingsPart& settings)
{
    Vlt6Data& t = *m_target;
    if (!settings.settings.isEmpty() && !t.core->settingsManager()->setValuesChecked(settings.settings))
        return false;
    for (const auto& [scope, record] : settings.proxyCredentials) {
        if (!t.networkPasswordsTable->save(scope, record))
            return false;
    }
    const auto misc = t.core->miscData();
    // Zero means there is nothing to carry over, and a value already stored in the target wins
    // over the old one.
    if (settings.postInstallValue != 0 && misc->postInstUrlOpened() == 0 &&
        !misc->setPostInstUrlOpened(settings.postInstallValue))
        return false;
    // Values other than 1 leave the flag as it is; it is not cleared here.
    if (settings.autoStartOff == 1 && !misc->setAppInstalled(true))
        return false;
    return true;
}

void DataImportManagerFromVlt5ToVlt6::applyAfterCommit(const Vlt6SettingsPart& settings)
{
    const auto core = m_target->core;
    // The id lives in misc data and in "settings.ini" both.
    if (!settings.installationUuid.isEmpty() && core->uuidManager())
        core->uuidManager()->importUuid(settings.installationUuid);
    const auto ini = core->qsettings();
    // -1 means that no choice was found, 1 is dark and other values count as light. A choice equal
    // to the system's theme is stored as "system": dark on a dark system gives "system", dark on a
    // light one gives "dark". An unknown system theme matches neither, so the explicit choice is
    // kept.
    if (settings.themeChoice != -1) {
        const QtSystemTheme::Theme system = m_themeReader ? m_themeReader() : QtSystemTheme::Unknown;
        const bool dark = settings.themeChoice == 1;
        const bool isSystem = (dark && system == QtSystemTheme::Dark) || (!dark && system == QtSystemTheme::Light);
        ini->setValue(QStringLiteral("theme"),
                      isSystem ? QStringLiteral("system") : dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    if (settings.deleteButtonChoice != -1)
        ini->setValue(QStringLiteral("deleteButtonAction"), settings.deleteButtonChoice);
    // Writes the pending values at once, so that status() below reports the result of this write.
    ini->sync();
    if (ini->status() != QSettings::NoError)
        OMX_LOG_DEFAULT << "[DataImportManagerFromVlt5ToVlt6]: WARNING: settings.ini not written";
}
