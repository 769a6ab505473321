#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsInfosKeeper;
class SmartDownloadsTracker;

// Starts the user's program, detached, for each finished download, with the
// download's file or folder inside one argument. Never through a shell.
class ExternalAppLauncherForFinishedDownloads : public QObject
{
    Q_OBJECT
public:
    ExternalAppLauncherForFinishedDownloads(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                            QSharedPointer<SmartDownloadsTracker> tracker, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }

public slots:
    void setEnabled(bool enabled);
    void setApp(QString appPath, QString appArgsTemplate);

private slots:
    void onDownloadsFinished(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<SmartDownloadsTracker> m_tracker;
    bool m_enabled = false;
    QString m_appPath;
    QString m_appArgsTemplate;
};
