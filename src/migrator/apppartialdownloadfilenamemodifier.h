#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class AbstractFileNameModifier;
class StandardPartialFileNameModifier;
class SettingsMgr;

// One shared modifier per extension string, exactly as asked for.
class AppPartialDownloadFileNameModifier : public QObject
{
    Q_OBJECT
public:
    explicit AppPartialDownloadFileNameModifier(SettingsMgr* settings, QObject* parent = nullptr);

    QSharedPointer<AbstractFileNameModifier> modifier(const QString& extension);
    // The modifier of the previous version's AdditionalExtension setting.
    QSharedPointer<AbstractFileNameModifier> defaultModifier();

private:
    SettingsMgr* m_settings;
    QHash<QString, QSharedPointer<StandardPartialFileNameModifier>> m_cache;
    QMutex m_mutex;
};
