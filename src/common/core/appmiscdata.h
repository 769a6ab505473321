#pragma once

#include <QDateTime>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>

class AppStoredSecret;
class BlowfishCipher;
class QtAppMiscDataCachedSqlTable;

// Typed access to the application's own persistent values in "miscData".
// A missing row or one that does not convert reads as the key's default.
// The remote-control password and private key are ciphered in their rows.
class AppMiscData
{
public:
    // Task marks in use.
    enum Task : int
    {
        TaskUpdatesWhenInstalled = 0x1,
        TaskPortableProgramFolder = 0x8,
        TaskResetFinishedDownloadsPriorities = 0x40,
        TaskUiUpdatedBanner = 0x400,
    };

    // Without a cipher the remote-control secrets use the default key of
    // their stored-password cipher.
    explicit AppMiscData(QSharedPointer<QtAppMiscDataCachedSqlTable> miscData,
                         QSharedPointer<BlowfishCipher> secretsCipher = {});
    ~AppMiscData();

    QSharedPointer<QtAppMiscDataCachedSqlTable> table() const { return m_miscData; }

    bool appInstalled() const;
    bool setAppInstalled(bool value);
    bool appLegacyQSettingsImported() const;
    void setAppLegacyQSettingsImported(bool value);
    // Set once every stored row and backup copy keeps its link's password out of its URL.
    bool linkPasswordsMovedOutOfUrls() const;
    void setLinkPasswordsMovedOutOfUrls(bool value);
    bool appLegacyScheduleImported() const;
    void setAppLegacyScheduleImported(bool value);
    double devicePixelRatio() const;
    // Marks of one-time work (0x1: the previous version's data imported);
    // 0 when absent or not a number.
    quint64 flags() const;
    bool setFlags(quint64 flags);
    void setDevicePixelRatio(double r);
    bool dontRequestAppReview() const;
    void setDontRequestAppReview(bool value);
    bool enableShowDonate() const;
    void setEnableShowDonate(bool value);
    QDateTime lastAppReviewRequestTime() const;
    void setLastAppReviewRequestTime(const QDateTime& time);
    QDateTime lastAppSuccUpdCheckImitationTime() const;
    void setLastAppSuccUpdCheckImitationTime(const QDateTime& time);
    QByteArray lastMachineUniqueId() const;
    void setLastMachineUniqueId(const QByteArray& value);
    QString lastVersionRun() const;
    void setLastVersionRun(const QString& v);
    // The browser number (-1 for none) and when it was found.
    std::pair<int, QDateTime> lastWebBrowser() const;
    void setLastWebBrowser(int value, const QDateTime& time);
    std::pair<QString, QDateTime> lastWebBrowserUserAgent() const;
    void setLastWebBrowserUserAgent(const QString& value, const QDateTime& time);
    QDateTime mainWindowLastTimeShown() const;
    void setMainWindowLastTimeShown(const QDateTime& time);
    qint64 nextDownloadId() const;
    void setNextDownloadId(qint64 id);
    QVariant pluginsBannersState() const;
    void setPluginsBannersState(const QVariant& state);
    QDateTime pluginsLastUpdateTime() const;
    void setPluginsLastUpdateTime(const QDateTime& time);
    QStringList pluginsUuidsDisabledAutoUpdates() const;
    void setPluginsUuidsDisabledAutoUpdates(const QStringList& uuids);
    int postInstUrlOpened() const;
    bool setPostInstUrlOpened(int value);
    QString previousVersionRun() const;
    void setPreviousVersionRun(const QString& v);
    QStringList recentFolders() const;
    bool setRecentFolders(const QStringList& folders);
    QString remoteBannerId() const;
    void setRemoteBannerId(const QString& id);
    QString remoteControlPassword() const;
    void setRemoteControlPassword(const QString& value);
    QByteArray remoteControlPeerCert() const;
    void setRemoteControlPeerCert(const QByteArray& data);
    QByteArray remoteControlPeerKey() const;
    void setRemoteControlPeerKey(const QByteArray& data);
    QDateTime scheduledDonateDialogTime() const;
    void setScheduledDonateDialogTime(const QDateTime& time);
    QString usersGroupsIds() const;
    QString uuid() const;
    bool setUuid(const QString& uuid);

    // True when any of the bits is set.
    bool isThisMachineTaskPerformed(int task) const;
    bool isThisVersionTaskPerformed(int task) const;
    void addThisMachineTaskPerformed(int task);
    void addThisVersionTaskPerformed(int task);
    void setThisVersionTasksPerformed(qint64 tasks);
    void resetThisVersionTasksPerformed();

    QString lastErrorText() const;

private:
    // Clear text; empty (and one log line) for a row that does not decipher.
    QString readSecret(const char* key) const;

    QSharedPointer<QtAppMiscDataCachedSqlTable> m_miscData;
    std::unique_ptr<AppStoredSecret> m_secret;
    mutable QRecursiveMutex m_mutex;
};
