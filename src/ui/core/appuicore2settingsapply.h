/*
 * Declares the link that listens to a settings manager and drives the folder import with what it
 * reads there.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtstringspairvector.h"

class BtIncomingDownloadsFromFolder;
class QtAppAbstractSettingsManager;

// Passes "TorrentsFolder" and "ForceSilentDownloadsFromTorrentFolder" to the
// import of torrent files from the watched folder.
class AppUiCore2SettingsApply : public QObject
{
    Q_OBJECT

public:
    AppUiCore2SettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                            QSharedPointer<BtIncomingDownloadsFromFolder> folderImport, QObject* parent = nullptr);

private slots:
    void onSettingsAllValuesChanged(QString source);
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    // Passes on both settings together; does nothing if either pointer is null.
    void apply();

    // Shared ownership: both objects live at least as long as this one.
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<BtIncomingDownloadsFromFolder> m_folderImport;
};
