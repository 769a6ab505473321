/*
 * Gives downloads the one folder kept in the settings. The stored text is read anew on each tune
 * call, turned into a folder, then expanded by the macros for this download. The result is
 * recorded as a suggestion, so a repeated run may compute it again.
 */
#include "tuners/downloadtunerbyfixeddeffolder.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingsvalues.h"
#include "inet/qt/download/downloadfoldermacros.h"
#include "qt/misc/portablepathsmapper.h"
#include "tuners/downloadtunerfolderrules.h"

DownloadTunerByFixedDefFolder::DownloadTunerByFixedDefFolder(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                             QSharedPointer<const PortablePathsMapper> mapper,
                                                             QSharedPointer<const DownloadFolderMacros> macros)
    : m_settings(std::move(settings)), m_mapper(std::move(mapper)), m_macros(std::move(macros))
{
}

bool DownloadTunerByFixedDefFolder::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                         QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    if (!DownloadTunerFolderRules::mayReplaceFolder(info, accInfo, this))
        return false;
    const QString stored = DmCoreSettingsValues::text(*m_settings, DmCoreSettings::FixedDownloadPath);
    if (stored.isEmpty())
        return false;
    QString folder = DmCoreSettingsValues::toFolder(stored, m_mapper.data());
    // Macros are optional; without them the folder is used as it stands.
    if (m_macros)
        folder = m_macros->expand(folder, info);
    // The expanded folder is recorded, not the stored text: mayReplaceFolder compares it with the
    // destination, and a mismatch would look like the user's own choice.
    DownloadTunerFolderRules::suggestFolder(info, accInfo, this, folder);
    return true;
}
