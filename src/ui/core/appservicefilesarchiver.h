#pragma once

#include <QObject>
#include <QSharedPointer>

class QIODevice;
class QtAppConfigBase;

// Writes the application's data folder, or only its logs, into a ZIP
// archive: for the user to keep, or for a bug report. Runs in the caller's
// thread.
class AppServiceFilesArchiver : public QObject
{
    Q_OBJECT
public:
    // Larger files are compressed without first checking that it pays.
    static constexpr qint64 MaxCheckedEntrySize = 64 * 1024 * 1024;

    explicit AppServiceFilesArchiver(QSharedPointer<QtAppConfigBase> config, QObject* parent = nullptr);
    ~AppServiceFilesArchiver() override;

    // False when the archive could not be written whole; the caller then
    // removes what the device holds.
    bool archive(QIODevice* device, bool logsOnly);

private:
    QSharedPointer<QtAppConfigBase> m_config;
};
