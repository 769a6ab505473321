/*
 * Translates between typed getters and setters and the QVariant rows of one key-value table.
 * Getters read their row on each call and replace a missing or unconvertible value by a default;
 * setters write straight through, and nothing is cached in this class. The remote-control password
 * and private key pass through m_secret on the way in and out, so their rows hold protected text.
 * The two task masks are changed by read, or and write under m_mutex, while the other values are
 * accessed without that lock.
 */
#include "appmiscdata.h"

#include "appstoredsecret.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qtapplogstream.h"

namespace {

// Key constants under the names the write assertions quote.
const QString APP_INSTALLED = QStringLiteral("appInstalled");
const QString APP_LEGACY_QSETTINGS_IMPORTED = QStringLiteral("appLegacyQSettingsImported");
const QString APP_LEGACY_SCHEDULE_IMPORTED = QStringLiteral("appLegacyScheduleImported");
const QString DEVICE_PIXEL_RATIO = QStringLiteral("devicePixelRatio");
const QString DONT_REQUEST_APP_REVIEW = QStringLiteral("dontRequestAppReview");
const QString ENABLE_SHOW_DONATE = QStringLiteral("enableShowDonate");
const QString FLAGS = QStringLiteral("flags");
const QString LAST_APP_REVIEW_REQUEST_TIME = QStringLiteral("lastAppReviewRequestTime");
const QString LAST_APP_SUCC_UPD_CHECK_IMITATION_TIME = QStringLiteral("lastAppSuccUpdCheckImitationTime");
const QString LAST_MACHINE_UNIQUE_ID = QStringLiteral("lastMachineUniqueId");
const QString LINK_PASSWORDS_MOVED_OUT_OF_URLS = QStringLiteral("linkPasswordsMovedOutOfUrls");
const QString LAST_VERSION_RUN = QStringLiteral("lastVersionRun");
const QString LAST_WEB_BROWSER = QStringLiteral("lastWebBrowser");
const QString LAST_WEB_BROWSER_TIME = QStringLiteral("lastWebBrowserTime");
const QString LAST_WEB_BROWSER_USER_AGENT_STRING = QStringLiteral("lastWebBrowserUserAgentString");
const QString LAST_WEB_BROWSER_USER_AGENT_TIME = QStringLiteral("lastWebBrowserUserAgentTime");
const QString MAIN_WINDOW_LAST_TIME_SHOWN = QStringLiteral("mainWindowLastTimeShown");
const QString NEXT_DOWNLOAD_ID = QStringLiteral("nextDownloadId");
const QString PLUGINS_BANNERS_STATE = QStringLiteral("pluginsBannersState");
const QString PLUGINS_LAST_UPDATE_TIME = QStringLiteral("pluginsLastUpdateTime");
const QString PLUGINS_UUIDS_DISABLED_AUTO_UPDATES = QStringLiteral("pluginsUuidsDisabledAutoUpdates");
const QString POST_INST_URL_OPENED = QStringLiteral("postInstUrlOpened");
const QString PREVIOUS_VERSION_RUN = QStringLiteral("previousVersionRun");
const QString RECENT_FOLDERS = QStringLiteral("recentFolders");
const QString REMOTE_BANNER_ID = QStringLiteral("remoteBannerId");
// The getter hands the same text to readSecret() as a literal, as does the one for the peer key
// below. Constant and literal must change together, or the getter looks in another row than the
// setter writes.
const QString REMOTE_CONTROL_PASSWORD = QStringLiteral("remoteControlPassword");
const QString REMOTE_CONTROL_PEER_CERT = QStringLiteral("remoteControlPeerCert");
const QString REMOTE_CONTROL_PEER_KEY = QStringLiteral("remoteControlPeerKey");
const QString SCHEDULED_DONATE_DIALOG_TIME = QStringLiteral("scheduledDonateDialogTime");
const QString THIS_MACHINE_TASKS_PERFORMED = QStringLiteral("thisMachineTasksPerformed");
const QString THIS_VERSION_TASKS_PERFORMED = QStringLiteral("thisVersionTasksPerformed");
const QString USERS_GROUPS_IDS = QStringLiteral("usersGroupsIds");
const QString UUID_KEY = QStringLiteral("uuid");

// Reads a flag that may be stored as a bool or as a number. Numeric text counts too: "1" is true
// and "0" false. A missing row or a word such as "true" fails the number conversion and reads as
// false.
bool miscFlag(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && n != 0;
}

// A missing or unconvertible value gives an invalid QDateTime, so callers have to test isValid()
// before calculating with it. Text that is no date passes canConvert() but also ends as an invalid
// time.
QDateTime miscTime(const QVariant& v)
{
    return v.canConvert<QDateTime>() ? v.toDateTime() : QDateTime();
}

} // namespace

AppMiscData::AppMiscData(QSharedPointer<QtAppMiscDataCachedSqlTable> miscData,
                         QSharedPointer<BlowfishCipher> secretsCipher)
    : m_miscData(std::move(miscData))
{
    if (!secretsCipher) {
        secretsCipher = QtStoredPasswordsCiphers::createCipher(
                nullptr, QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey);
    }
    // Created in the body because the default cipher has to be chosen first. From here on m_secret
    // is set, which the secret getters and setters rely on without a check.
    m_secret = std::make_unique<AppStoredSecret>(std::move(secretsCipher));
}

// Defined here, where AppStoredSecret is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
AppMiscData::~AppMiscData() = default;

bool AppMiscData::appInstalled() const { return miscFlag(m_miscData->read(APP_INSTALLED)); }
bool AppMiscData::setAppInstalled(bool value)
{
    // The result is kept in a variable because it is both asserted and returned to the caller.
    const bool ok = m_miscData->write(APP_INSTALLED, value);
    OMX_ASSERT(ok);
    return ok;
}

bool AppMiscData::appLegacyQSettingsImported() const
{
    return miscFlag(m_miscData->read(APP_LEGACY_QSETTINGS_IMPORTED));
}

void AppMiscData::setAppLegacyQSettingsImported(bool value)
{
    OMX_ASSERT(m_miscData->write(APP_LEGACY_QSETTINGS_IMPORTED, value));
}

bool AppMiscData::linkPasswordsMovedOutOfUrls() const
{
    return miscFlag(m_miscData->read(LINK_PASSWORDS_MOVED_OUT_OF_URLS));
}

void AppMiscData::setLinkPasswordsMovedOutOfUrls(bool value)
{
    OMX_ASSERT(m_miscData->write(LINK_PASSWORDS_MOVED_OUT_OF_URLS, value));
}

bool AppMiscData::appLegacyScheduleImported() const
{
    return miscFlag(m_miscData->read(APP_LEGACY_SCHEDULE_IMPORTED));
}

void AppMiscData::setAppLegacyScheduleImported(bool value)
{
    OMX_ASSERT(m_miscData->write(APP_LEGACY_SCHEDULE_IMPORTED, value));
}

quint64 AppMiscData::flags() const
{
    bool ok = false;
    const quint64 value = m_miscData->read(FLAGS).toULongLong(&ok);
    return ok ? value : 0;
}

// Replaces the whole mask. To add one mark, a caller has to combine it with flags() first: with
// 0x1 stored, writing 0x2 alone would lose the 0x1. A failed write is reported by the return value
// only.
bool AppMiscData::setFlags(quint64 flags) { return m_miscData->write(FLAGS, flags); }

double AppMiscData::devicePixelRatio() const
{
    // Only a failed conversion gives 1.0, the unscaled ratio; a stored number is returned as it
    // is, without a range check.
    bool ok = false;
    const double r = m_miscData->read(DEVICE_PIXEL_RATIO).toDouble(&ok);
    return ok ? r : 1.0;
}

void AppMiscData::setDevicePixelRatio(double r) { OMX_ASSERT(m_miscData->write(DEVICE_PIXEL_RATIO, r)); }
bool AppMiscData::dontRequestAppReview() const { return miscFlag(m_miscData->read(DONT_REQUEST_APP_REVIEW)); }
void AppMiscData::setDontRequestAppReview(bool value) { OMX_ASSERT(m_miscData->write(DONT_REQUEST_APP_REVIEW, value)); }
bool AppMiscData::enableShowDonate() const { return miscFlag(m_miscData->read(ENABLE_SHOW_DONATE)); }
void AppMiscData::setEnableShowDonate(bool value) { OMX_ASSERT(m_miscData->write(ENABLE_SHOW_DONATE, value)); }
QDateTime AppMiscData::lastAppReviewRequestTime() const { return miscTime(m_miscData->read(LAST_APP_REVIEW_REQUEST_TIME)); }

void AppMiscData::setLastAppReviewRequestTime(const QDateTime& time)
{
    OMX_ASSERT(m_miscData->write(LAST_APP_REVIEW_REQUEST_TIME, time));
}

QDateTime AppMiscData::lastAppSuccUpdCheckImitationTime() const
{
    return miscTime(m_miscData->read(LAST_APP_SUCC_UPD_CHECK_IMITATION_TIME));
}

void AppMiscData::setLastAppSuccUpdCheckImitationTime(const QDateTime& time)
{
    OMX_ASSERT(m_miscData->write(LAST_APP_SUCC_UPD_CHECK_IMITATION_TIME, time));
}

QByteArray AppMiscData::lastMachineUniqueId() const { return m_miscData->read(LAST_MACHINE_UNIQUE_ID).toByteArray(); }
void AppMiscData::setLastMachineUniqueId(const QByteArray& value) { OMX_ASSERT(m_miscData->write(LAST_MACHINE_UNIQUE_ID, value)); }
QString AppMiscData::lastVersionRun() const { return m_miscData->read(LAST_VERSION_RUN).toString(); }
void AppMiscData::setLastVersionRun(const QString& v) { OMX_ASSERT(m_miscData->write(LAST_VERSION_RUN, v)); }

std::pair<int, QDateTime> AppMiscData::lastWebBrowser() const
{
    // The default is -1 and not 0, so that a stored browser number 0 can be told from a missing
    // row.
    bool ok = false;
    const int browser = m_miscData->read(LAST_WEB_BROWSER).toInt(&ok);
    return {ok ? browser : -1, miscTime(m_miscData->read(LAST_WEB_BROWSER_TIME))};
}

void AppMiscData::setLastWebBrowser(int value, const QDateTime& time)
{
    // Number and time belong together, so they are written in one transaction. Only a transaction
    // begun here is ended here; when beginTransaction() returns false, both values are still
    // written, one by one.
    const bool transaction = m_miscData->beginTransaction();
    OMX_ASSERT(m_miscData->write(LAST_WEB_BROWSER, (int)value));
    OMX_ASSERT(m_miscData->write(LAST_WEB_BROWSER_TIME, time));
    if (transaction)
        m_miscData->endTransaction();
}

std::pair<QString, QDateTime> AppMiscData::lastWebBrowserUserAgent() const
{
    // The parts default independently: a missing text reads as empty and a missing time as an
    // invalid one.
    return {m_miscData->read(LAST_WEB_BROWSER_USER_AGENT_STRING).toString(),
            miscTime(m_miscData->read(LAST_WEB_BROWSER_USER_AGENT_TIME))};
}

void AppMiscData::setLastWebBrowserUserAgent(const QString& value, const QDateTime& time)
{
    // Same pattern as setLastWebBrowser(): text and time change together, and the end is called
    // only if the begin succeeded.
    const bool transaction = m_miscData->beginTransaction();
    OMX_ASSERT(m_miscData->write(LAST_WEB_BROWSER_USER_AGENT_STRING, value));
    OMX_ASSERT(m_miscData->write(LAST_WEB_BROWSER_USER_AGENT_TIME, time));
    if (transaction)
        m_miscData->endTransaction();
}

QDateTime AppMiscData::mainWindowLastTimeShown() const { return miscTime(m_miscData->read(MAIN_WINDOW_LAST_TIME_SHOWN)); }
void AppMiscData::setMainWindowLastTimeShown(const QDateTime& time) { OMX_ASSERT(m_miscData->write(MAIN_WINDOW_LAST_TIME_SHOWN, time)); }

qint64 AppMiscData::nextDownloadId() const
{
    // Gives 0 when nothing usable is stored. AppNetworkCore::start() creates its counter at 1 and
    // passes this value on to raise it.
    bool ok = false;
    const qint64 id = m_miscData->read(NEXT_DOWNLOAD_ID).toLongLong(&ok);
    return ok ? id : 0;
}

void AppMiscData::setNextDownloadId(qint64 id) { OMX_ASSERT(m_miscData->write(NEXT_DOWNLOAD_ID, id)); }
// Handed through as a raw QVariant in both directions; the caller has to know and check the type.
QVariant AppMiscData::pluginsBannersState() const { return m_miscData->read(PLUGINS_BANNERS_STATE); }
void AppMiscData::setPluginsBannersState(const QVariant& state) { m_miscData->write(PLUGINS_BANNERS_STATE, state); }
QDateTime AppMiscData::pluginsLastUpdateTime() const { return miscTime(m_miscData->read(PLUGINS_LAST_UPDATE_TIME)); }
void AppMiscData::setPluginsLastUpdateTime(const QDateTime& time) { OMX_ASSERT(m_miscData->write(PLUGINS_LAST_UPDATE_TIME, time)); }

QStringList AppMiscData::pluginsUuidsDisabledAutoUpdates() const
{
    // Converts more freely than recentFolders(): a row with one plain text becomes a list with
    // that single entry, and a missing row an empty list.
    return m_miscData->read(PLUGINS_UUIDS_DISABLED_AUTO_UPDATES).toStringList();
}

void AppMiscData::setPluginsUuidsDisabledAutoUpdates(const QStringList& uuids)
{
    OMX_ASSERT(m_miscData->write(PLUGINS_UUIDS_DISABLED_AUTO_UPDATES, uuids));
}

int AppMiscData::postInstUrlOpened() const
{
    // Here 0 stands both for a stored 0 and for a missing row; callers cannot tell them apart.
    bool ok = false;
    const int v = m_miscData->read(POST_INST_URL_OPENED).toInt(&ok);
    return ok ? v : 0;
}

bool AppMiscData::setPostInstUrlOpened(int value)
{
    const bool ok = m_miscData->write(POST_INST_URL_OPENED, value);
    OMX_ASSERT(ok);
    return ok;
}
QString AppMiscData::previousVersionRun() const { return m_miscData->read(PREVIOUS_VERSION_RUN).toString(); }
void AppMiscData::setPreviousVersionRun(const QString& v) { OMX_ASSERT(m_miscData->write(PREVIOUS_VERSION_RUN, v)); }
QStringList AppMiscData::recentFolders() const
{
    // Any other stored type would convert to a made-up list (a text to one entry).
    const QVariant value = m_miscData->read(RECENT_FOLDERS);
    return value.metaType().id() == QMetaType::QStringList ? value.toStringList() : QStringList();
}
bool AppMiscData::setRecentFolders(const QStringList& folders)
{
    const bool ok = m_miscData->write(RECENT_FOLDERS, folders);
    OMX_ASSERT(ok);
    return ok;
}
QString AppMiscData::remoteBannerId() const { return m_miscData->read(REMOTE_BANNER_ID).toString(); }
void AppMiscData::setRemoteBannerId(const QString& id) { OMX_ASSERT(m_miscData->write(REMOTE_BANNER_ID, id)); }
QString AppMiscData::remoteControlPassword() const { return readSecret("remoteControlPassword"); }

void AppMiscData::setRemoteControlPassword(const QString& clear)
{
    // Protected before the write, so that the table receives no clear text.
    const QString value = m_secret->protect(clear);
    OMX_ASSERT(m_miscData->write(REMOTE_CONTROL_PASSWORD, value));
}

// The certificate is stored as it is; of the pair, only the private key is ciphered.
QByteArray AppMiscData::remoteControlPeerCert() const { return m_miscData->read(REMOTE_CONTROL_PEER_CERT).toByteArray(); }
void AppMiscData::setRemoteControlPeerCert(const QByteArray& data) { OMX_ASSERT(m_miscData->write(REMOTE_CONTROL_PEER_CERT, data)); }
// Undoes the UTF-8 decoding of the setter. That round trip keeps PEM text intact, but would not
// keep arbitrary binary data.
QByteArray AppMiscData::remoteControlPeerKey() const { return readSecret("remoteControlPeerKey").toUtf8(); }

void AppMiscData::setRemoteControlPeerKey(const QByteArray& pem)
{
    // protect() works on a QString, hence the detour from bytes to text.
    const QString data = m_secret->protect(QString::fromUtf8(pem));
    OMX_ASSERT(m_miscData->write(REMOTE_CONTROL_PEER_KEY, data));
}

QDateTime AppMiscData::scheduledDonateDialogTime() const { return miscTime(m_miscData->read(SCHEDULED_DONATE_DIALOG_TIME)); }
void AppMiscData::setScheduledDonateDialogTime(const QDateTime& time) { OMX_ASSERT(m_miscData->write(SCHEDULED_DONATE_DIALOG_TIME, time)); }
QString AppMiscData::usersGroupsIds() const { return m_miscData->read(USERS_GROUPS_IDS).toString(); }
QString AppMiscData::uuid() const { return m_miscData->read(UUID_KEY).toString(); }
// Not asserted, so the caller has to look at the result to notice a failed write.
bool AppMiscData::setUuid(const QString& uuid) { return m_miscData->write(UUID_KEY, uuid); }

bool AppMiscData::isThisMachineTaskPerformed(int task) const
{
    QMutexLocker locker(&m_mutex);
    // With 0x9 stored, task 0x8 gives 0x8 and so true, while 0x40 gives 0 and so false. A missing
    // row converts to 0: no task counts as performed.
    return (m_miscData->read(THIS_MACHINE_TASKS_PERFORMED).toLongLong() & (qint64)task) != 0;
}

bool AppMiscData::isThisVersionTaskPerformed(int task) const
{
    QMutexLocker locker(&m_mutex);
    return (m_miscData->read(THIS_VERSION_TASKS_PERFORMED).toLongLong() & (qint64)task) != 0;
}

void AppMiscData::addThisMachineTaskPerformed(int task)
{
    // The lock spans both the read and the write. Otherwise two threads adding 0x1 and 0x8 to an
    // empty mask could both read 0, and the later write would drop the other's bit.
    QMutexLocker locker(&m_mutex);
    OMX_ASSERT(m_miscData->write( THIS_MACHINE_TASKS_PERFORMED, (qint64)task | m_miscData->read(THIS_MACHINE_TASKS_PERFORMED).toLongLong()));
}

void AppMiscData::addThisVersionTaskPerformed(int task)
{
    // Locked for the same reason as the machine mask. Bits are only added: 0x1 stored and task
    // 0x40 give 0x41, and repeating the call leaves 0x41.
    QMutexLocker locker(&m_mutex);
    OMX_ASSERT(m_miscData->write( THIS_VERSION_TASKS_PERFORMED, (qint64)task | m_miscData->read(THIS_VERSION_TASKS_PERFORMED).toLongLong()));
}

void AppMiscData::setThisVersionTasksPerformed(qint64 tasks)
{
    // Overwrites the whole mask. The lock keeps this write from falling between the read and the
    // write of a running addThisVersionTaskPerformed(), which would bring the old bits back.
    QMutexLocker locker(&m_mutex);
    OMX_ASSERT(m_miscData->write(THIS_VERSION_TASKS_PERFORMED, tasks));
}

void AppMiscData::resetThisVersionTasksPerformed()
{
    // Clears only the version's marks; those of the machine stay. The lock is taken in the called
    // setter.
    setThisVersionTasksPerformed(0);
}

QString AppMiscData::lastErrorText() const
{
    // The table's most recent error, so ask right after a setter has returned false, before
    // another access can replace it.
    return m_miscData->lastError().text();
}

QString AppMiscData::readSecret(const char* key) const
{
    QString clear;
    // The log line names the key only and leaves out the stored text.
    if (!m_secret->reveal(m_miscData->read(QLatin1String(key)).toString(), &clear))
        OMX_LOG_DEFAULT << "[AppMiscData]: WARNING: the stored " << key << " does not decipher; read empty";
    return clear;
}
