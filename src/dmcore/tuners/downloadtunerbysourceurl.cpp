/*
 * Remembers the folder chosen for a download's address and gives it to later downloads from the
 * same place. urlKeys turns an address into hashed keys; onUserChangedSettings files the folder
 * under them, and tune takes the first key that has one. Both work on m_folders, which is loaded
 * in the constructor and changed together with the table.
 */
#include "tuners/downloadtunerbysourceurl.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingsvalues.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "tuners/downloadtunerfolderrules.h"

#include <QCryptographicHash>

namespace {

// Stands for the root directory, so that "/a.zip" and "" share a key with it.
const char* const sourceUrlEmptyPathKey = "FE973866A84F44F8B93A085DBC19EEEA";

// These digests are the keys kept in the table, so another hash, encoding or digit case would no
// longer find the folders already stored.
QString sourceUrlMd5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QStringList DownloadTunerBySourceUrl::urlKeys(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return {};
    const int port = url.port(0);
    QString path = url.path(QUrl::FullyDecoded).toLower();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cuts off the file name: "/files/a.zip" and "/files/" both become "/files", while "/a.zip"
    // becomes empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        path.truncate(slash);
    if (path.isEmpty())
        path = QString::fromLatin1(sourceUrlEmptyPathKey);
    const QString hostKey = port == 0 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
    // The order matters, as tune stops at the first key that has a folder.
    return {sourceUrlMd5Hex(hostKey), sourceUrlMd5Hex(hostKey + path)};
}

DownloadTunerBySourceUrl::DownloadTunerBySourceUrl(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                   QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                   QSharedPointer<const PortablePathsMapper> mapper)
    : m_settings(std::move(settings)), m_table(std::move(database), std::move(mapper))
{
    m_folders = m_table.loadAll();
}

bool DownloadTunerBySourceUrl::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                    QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    Q_UNUSED(accInfo);
    // The web page's address serves for the lookup when the download has no valid address of its
    // own.
    const QUrl& url = info.source.url.isValid() ? info.source.url : info.source.webPageUrl;
    if (!DownloadTunerFolderRules::hasEmptyFolder(info) || !url.isValid() ||
        !DmCoreSettingsValues::boolValue(*m_settings, DmCoreSettings::DownloadPathDependsOnSourceUrl))
        return false;
    for (const QString& key : urlKeys(url)) {
        const QString folder = m_folders.value(key);
        if (folder.isEmpty())
            continue;
        // Not a suggestion: a later run keeps it as if the user had chosen it.
        info.destination.path = folder;
        return true;
    }
    return false;
}

void DownloadTunerBySourceUrl::onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                                                     QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                     quint64 infoFields)
{
    Q_UNUSED(id);
    Q_UNUSED(accInfo);
    const QString& folder = info.destination.path;
    // Only the download's own address: a web page may serve files from anywhere.
    if (!(infoFields & AbstractDownloadPersistentInfo::Destination) || folder.isEmpty() || !info.source.url.isValid())
        return;
    for (const QString& key : urlKeys(info.source.url)) {
        // An unchanged folder costs no write to the table.
        if (m_folders.value(key) == folder)
            continue;
        // Memory first: a failed write still serves this run.
        m_folders.insert(key, folder);
        m_table.write(key, folder);
    }
}
