#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AppAssociationsManager;
class QtAppAbstractSettingsManager;

// Integrations the user switches as one: "APPBTSETDEFTRCLIENT", the program
// as the default torrent client (magnet links and .torrent files). With its
// "<id>_AutoCheck" setting on, a start takes back what another program took.
// Lives in the "Misc tasks thread"; its records never change, so the queries
// are safe from any thread.
class AppIntegrationsManager : public QObject
{
    Q_OBJECT
public:
    struct IntegrationRecord
    {
        std::function<bool()> isEnabled;
        std::function<void(bool)> enable;
        std::function<void()> refresh;
        QString autoCheckSettingName;
    };

    AppIntegrationsManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                           QSharedPointer<AppAssociationsManager> associations, bool portable,
                           QObject* parent = nullptr);
    ~AppIntegrationsManager() override;

    bool isIntegrationSupported(const QString& id) const;
    bool isIntegrationEnabled(const QString& id) const;
    bool isIntegrationAutoCheckEnabled(const QString& id) const;

signals:
    void changed();

public slots:
    void enableIntegration(QString id, bool enable);
    void enableIntegrationAutoCheck(QString id, bool enable);
    void refresh();

private slots:
    void checkAll();

private:
    void initializeRecords();
    bool isAutoCheckOn(const IntegrationRecord& record) const;

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AppAssociationsManager> m_associations;
    bool m_portable = false;
    QHash<QString, IntegrationRecord> m_records;
};
