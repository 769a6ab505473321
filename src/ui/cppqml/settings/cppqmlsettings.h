/*
 * Declares the one object through which QML reaches settings kept in several stores. It takes its
 * sources as a bundle of shared pointers, hands out a child object per area and adds the string
 * conversions the pages need. Any of the sources may be null. Of its two signals, changed() waits
 * for a burst of changes to end, while hasNonDefaultValuesChanged() does not.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QVariant>

class AppAbstractUiFrontendModule;
class AppQSettings;
class CommonAppCoreHelper;
class CppQmlAppSettings;
class CppQmlDmCoreSettings;
class CppQmlTumSettings;
class DefaultDownloadOptionsManager;
class QTimer;
class QtAppAbstractSettingsManager;
class QtSqlDatabaseBackupManager;
class TrafficUsageModesSettings;

// App.settings: the settings the QML pages read and change, wherever they live.
class CppQmlSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* app READ app CONSTANT)
    Q_PROPERTY(QObject* dmcore READ dmcore CONSTANT)
    Q_PROPERTY(QObject* tum READ tum CONSTANT)
    Q_PROPERTY(QObject* downloadOptions READ downloadOptions CONSTANT)
    Q_PROPERTY(bool hasNonDefaultValues READ hasNonDefaultValues NOTIFY hasNonDefaultValuesChanged)
public:
    // Holds shared pointers, so the objects live at least as long as the settings object that
    // keeps a copy of this.
    struct Sources
    {
        QSharedPointer<QtAppAbstractSettingsManager> settings;
        QSharedPointer<TrafficUsageModesSettings> trafficUsageModes;
        QSharedPointer<DefaultDownloadOptionsManager> defaultDownloadOptions;
        // "settings.ini" of the data folder and the database backup manager of
        // the application core (may be absent).
        QSharedPointer<AppQSettings> qsettings;
        QSharedPointer<QtSqlDatabaseBackupManager> backupManager;
    };

    // The frontend's settings objects and the core helper's files.
    static Sources sourcesOf(const AppAbstractUiFrontendModule& frontend, const CommonAppCoreHelper* coreHelper);

    explicit CppQmlSettings(const Sources& sources, QObject* parent = nullptr);
    ~CppQmlSettings() override;

    QObject* app() const;
    QObject* dmcore() const;
    QObject* tum() const;
    // Null without an options manager. Unlike the three facades, this object is not a child of
    // CppQmlSettings.
    QObject* downloadOptions() const;
    bool hasNonDefaultValues() const { return m_hasNonDefaultValues; }

    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE bool toBool(const QString& s) const;
    Q_INVOKABLE QString fromBool(bool b) const;
    // Gives a map with days, fromTime and toTime, or an invalid variant if the string does not
    // fit; fromSchedule is the inverse and gives an empty string for values out of range.
    Q_INVOKABLE QVariant toSchedule(const QString& s) const;
    Q_INVOKABLE QString fromSchedule(int days, int fromTime, int toTime) const;
    Q_INVOKABLE int dbBackupMinInterval() const;
    Q_INVOKABLE void setDbBackupMinInterval(int interval);
    // Both argument checks return an empty string for accepted input and the message to show
    // otherwise.
    Q_INVOKABLE QString isValidCustomAntivirusArgs(const QString& args) const;
    Q_INVOKABLE QString isValidExternalAppArgs(const QString& args) const;

    // The timer that gathers a burst of changes into one `changed`.
    QTimer* changedTimer() const { return m_changedTimer; }

signals:
    void changed();
    void hasNonDefaultValuesChanged();

private slots:
    void updateHasNonDefaultValues();

private:
    const Sources m_sources;
    QTimer* const m_changedTimer;
    // The facades are set once in the constructor and deleted with this object as its children.
    CppQmlAppSettings* m_app = nullptr;
    CppQmlDmCoreSettings* m_dmcore = nullptr;
    CppQmlTumSettings* m_tum = nullptr;
    // The value last announced, against which the next result is compared.
    bool m_hasNonDefaultValues = false;
};
