#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QSettings;
class QtAppAbstractSettingsManager;

// The settings export file: settings.ini byte for byte and the stored values
// of the settings store, as one QVariantHash. Export and import run
// synchronously in the caller's thread and return code 0 on success.
class AppSettingsExportImport : public QObject
{
    Q_OBJECT
public:
    static constexpr int FormatVersion = 1;
    // Far above any real settings file; a larger one is not ours.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // Only the INI object's fileName() is used.
    AppSettingsExportImport(QSharedPointer<QSettings> iniSettings, QSharedPointer<QtAppAbstractSettingsManager> settings,
                            QObject* parent = nullptr);
    ~AppSettingsExportImport() override;

    AbstractError exportSettings(const QString& file);
    // Changes nothing unless the whole file is one of ours.
    AbstractError importSettings(const QString& file);

    // Kept protected in the store and never written to an export file.
    static QStringList secretSettings();

private:
    QSharedPointer<QSettings> m_iniSettings;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
