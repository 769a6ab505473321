#pragma once

#include <QObject>
#include <QUrl>

// The engine's tools for threads other than the downloads thread. Only the
// question the application's URL checker asks is declared here.
class AbstractDownloadsNonDlThreadTools : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the URL is of a recognised media site that no loaded
    // downloads module accepts, so that an add-on is missing.
    virtual bool requiresAddonInstallation(const QUrl& url) const = 0;
};
