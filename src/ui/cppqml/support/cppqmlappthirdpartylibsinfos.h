#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

// The libraries the About dialog credits (App.thirdPartyLibsInfos), built on
// first use.
class CppQmlAppThirdPartyLibsInfos : public QObject
{
    Q_OBJECT
public:
    struct Info
    {
        QString displayName;
        QString displayVersion;
        QUrl url;
        QString licenseDisplayName;
        QUrl licenseUrl;
    };

    // extraInfos are what the loaded downloads modules report of their own libraries.
    explicit CppQmlAppThirdPartyLibsInfos(QList<Info> extraInfos = {}, QObject* parent = nullptr);

    Q_INVOKABLE int size() const;
    Q_INVOKABLE QString displayName(int index) const;
    Q_INVOKABLE QString displayVersion(int index) const;
    Q_INVOKABLE QUrl url(int index) const;
    Q_INVOKABLE QString licenseDisplayName(int index) const;
    Q_INVOKABLE QUrl licenseUrl(int index) const;

private:
    const QList<Info>& infos() const;
    Info info(int index) const;

    QList<Info> m_extraInfos;
    mutable QMutex m_mutex;
    mutable bool m_built = false;
    mutable QList<Info> m_infos;
};
