/*
 * Offers the settings record for reading and replacing, and signals when the first load is done
 * and when the record changes.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

#include "messages/webextensionsettings.h"
#include "app/qt/qtstringspairvector.h"

class AppClientModule;

// The host's one holder of the extension's settings; its catching fields
// follow eleven settings of the main program through the settings mirror.
class WebExtensionSettingsManager : public QObject
{
    Q_OBJECT
public:
    explicit WebExtensionSettingsManager(QSharedPointer<AppClientModule> clientModule, QObject* parent = nullptr);

    // Marks this class's own writes to the mirror; another writer using the same text would have
    // its changes ignored here.
    static QString changeSource() { return QStringLiteral("WebExtensionSettingsManager"); }

    bool isInitialized() const { return m_initialized; }
    // Refers to the live record, so its contents change with a later reload or setSettings(); copy
    // it to keep a snapshot.
    const WebExtensionSettings& settings() const { return m_settings; }
    void setSettings(const WebExtensionSettings& settings, bool byExtension);

signals:
    void initialized();
    // Passes on the flag given to setSettings(); false after a reload from the mirror.
    void settingsChanged(bool byExtension);

public slots:
    void initialize();

protected slots:
    void onSettingsInitialized();
    void onSettingsAllValuesChanged(QString source);
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    void reloadFromAppSettings(bool notify);
    void loadFromAppSettings();
    void saveToAppSettings();

    QSharedPointer<AppClientModule> m_clientModule;
    WebExtensionSettings m_settings;
    bool m_initialized = false;
};
