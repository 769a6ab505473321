#pragma once

#include "inet/qt/download/abstractdownloadoption.h"

#include <QObject>
#include <QSharedPointer>
#include <QVariant>

class QtAppAbstractSettingsManager;

// The default value of each per-download option for new downloads, one
// setting per option named "DownloadOption_" and the option's name. An empty
// setting is no default.
class DefaultDownloadOptionsManager : public QObject
{
    Q_OBJECT
public:
    explicit DefaultDownloadOptionsManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                           QObject* parent = nullptr);

    static QString settingName(AbstractDownloadOption::Option o);

    // Invalid when there is no default.
    Q_INVOKABLE QVariant value(AbstractDownloadOption::Option o) const;
    // A null value removes the default.
    Q_INVOKABLE void setValue(AbstractDownloadOption::Option o, const QVariant& v);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
