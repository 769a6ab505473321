#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/qt/abstracterror.h"

// The document an update URL serves: the version this program can run and
// where its package is. Parsed whole in the constructor; look at error() first.
class AppPluginUpdateInfo
{
public:
    // The limits a plug-in is loaded with.
    static constexpr int ApiVersion = 9;
    static constexpr int FeaturesLevel = 3;

    explicit AppPluginUpdateInfo(const QByteArray& json);

    AbstractError error() const { return m_error; }
    QString version() const { return m_version; }
    QUrl distributiveUrl() const { return m_distributiveUrl; }

private:
    AbstractError m_error;
    QString m_version;
    QUrl m_distributiveUrl;
};
