#pragma once

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <memory>

// "settings.ini" of the data folder: the values needed before the database
// opens or that must outlive it. A stored value that does not convert reads
// as the key's default where the key has one that matters (the log options
// and "zoom"). The previous product's native store is read only, to import it.
class AppQSettings : public QSettings
{
    Q_OBJECT
public:
    static constexpr int DefaultUiVersion = 2;
    static constexpr int DefaultDatabaseBackupMinInterval = 10800;
    static constexpr int DefaultHandOverTimeoutMs = 10000;

    explicit AppQSettings(const QString& filePath, QObject* parent = nullptr);
    ~AppQSettings() override;

    QString filePath() const { return m_filePath; }
    static int defaultUiVersion() { return DefaultUiVersion; }

    bool appLegacyQSettingsImported() const;
    void setAppLegacyQSettingsImported(bool value);
    QString chromeUnpackedExtensionId() const;
    // The browsers (KnownWebBrowsers values) the user keeps from starting the host.
    QList<int> browserHostsOff() const;
    void setBrowserHostsOff(const QList<int>& browsers);
    int dbDamageCount() const;
    void increaseDbDamageCount();
    // A run's late check found the database damaged: the next start checks it first.
    bool dbCheckAtNextStart() const;
    void setDbCheckAtNextStart(bool check);
    QString forceConnectRemoteAppId() const;
    void setForceConnectRemoteAppId(const QString& id);
    bool importFromVlt5Launched() const;
    void setImportFromVlt5Launched(bool value);
    int uiVersion() const;
    bool hasUiVersion() const;
    bool showUiUpdatedBanner() const;
    void setShowUiUpdatedBanner(bool value);
    int databaseBackupMinInterval() const;
    void setDatabaseBackupMinInterval(int seconds);
    QDateTime dailyDbBackupLastTime() const;
    void setDailyDbBackupLastTime(const QDateTime& time);
    QDateTime automaticDbBackupLastTime() const;
    void setAutomaticDbBackupLastTime(const QDateTime& time);
    int logVerbosityLevel() const;
    void setLogVerbosityLevel(int level);
    quint64 logCategories() const;
    void setLogCategories(quint64 categories);
    // The engine is served to the user's other local programs too.
    bool localSocketsServer() const;
    // A start with a window fronts an engine process ("vlt -service") instead
    // of running its own engine.
    bool localSocketsClient() const;
    // How long a second start waits for the running instance's answer.
    int handOverTimeoutMs() const;
    bool logLtAlerts() const;
    void setLogLtAlerts(bool value);
    bool testVersion() const;
    void setTestVersion(bool value);
    double zoom() const;
    void setZoom(double zoom);
    double scheduledZoom() const;
    double scheduledZoom2() const;
    double zoom2() const;
    QString uuid() const;
    void setUuid(const QString& uuid);

    // The previous settings store, read only by the imports.
    QString legacyUuid() const;
    bool legacyTestVersion() const;
    bool legacyImportFromVlt5Launched() const;
    int legacyDatabaseBackupMinInterval() const;
    double legacyDevicePixelRatio() const;
    bool legacyDontRequestAppReview() const;
    QDateTime legacyLastAppReviewRequestTime() const;
    QString legacyLastVersionRun() const;
    QString legacyLocaleName() const;
    qint64 legacyThisVersionTasksPerformed() const;
    bool legacyAutorunRegisteredOnce() const;
    int legacyPostInstUrlOpened() const;

    // Copies the previous store's values into this file; false (and nothing
    // written) when that store holds no "uuid".
    bool importLegacySettings();
    // The schedule text ("days:start:end") that the imported scheduler keys
    // give, or empty when they give none.
    QString importedLegacySchedule() const;

private:
    // The previous product's store (native format, user scope).
    std::unique_ptr<QSettings> m_legacy;
    QString m_filePath;
};
