#pragma once

#include <QSharedPointer>
#include <QSize>
#include <QUrl>
#include <QWeakPointer>

class AppCoreInitStates;
class AppLocalizationManager;
class AppMiscData;
class AppQSettings;
class AppUuidManager;
class QtAppAbstractSettingsManager;

// The common query of every request to the maker's services, the support
// page's address and the image sizes that follow the screens' pixel ratio.
// Only reads: callable from any thread.
class AppServerQueryHelper
{
public:
    enum QueryPart
    {
        QueryPartUuid = 1,
        QueryPartSystem = 2,
        QueryPartLocale = 4,
        QueryPartAll = -1,
    };

    AppServerQueryHelper(QSharedPointer<QtAppAbstractSettingsManager> settings, QSharedPointer<AppMiscData> miscData,
                         QSharedPointer<AppQSettings> iniSettings, QSharedPointer<AppCoreInitStates> initStates,
                         QSharedPointer<AppUuidManager> uuidManager);

    void setLocalizationManager(const QWeakPointer<AppLocalizationManager>& manager);

    // Without a leading "?".
    QString commonQuery(int parts) const;
    QUrl supportUrl(const QString& origin, const QString& category, const QString& description) const;
    QSize previewImageSize() const;
    QSize iconSize() const;

private:
    double devicePixelRatio() const;

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<AppQSettings> m_iniSettings;
    QSharedPointer<AppCoreInitStates> m_initStates;
    QSharedPointer<AppUuidManager> m_uuidManager;
    QWeakPointer<AppLocalizationManager> m_localizationManager;
};
