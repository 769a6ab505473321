#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <functional>

// The libraries the About dialog credits (App.thirdPartyLibsInfos): the
// program's list, read once on first use.
class CppQmlAppThirdPartyLibsInfos : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<QList<ThirdPartyLibInfo>()>;

    // No source: an empty list.
    explicit CppQmlAppThirdPartyLibsInfos(Source source = {}, QObject* parent = nullptr);

    Q_INVOKABLE int size() const;
    Q_INVOKABLE QString displayName(int index) const;
    Q_INVOKABLE QString displayVersion(int index) const;
    Q_INVOKABLE QUrl url(int index) const;
    Q_INVOKABLE QString licenseDisplayName(int index) const;
    Q_INVOKABLE QUrl licenseUrl(int index) const;

private:
    const QList<ThirdPartyLibInfo>& infos() const;
    ThirdPartyLibInfo info(int index) const;

    Source m_source;
    mutable QMutex m_mutex;
    mutable bool m_read = false;
    mutable QList<ThirdPartyLibInfo> m_infos;
};
