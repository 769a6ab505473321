#pragma once

#include "app/qt/qtnetworkproxyfactory.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSharedPointer>

// The proxy factory all traffic asks: no proxy (mode 0), the system's proxy
// (mode 1) or the custom factory's answer (mode 2). queryProxy runs in every
// manager's thread while the settings change mode and factory in theirs, so
// both are guarded.
class QtNetworkProxyProvider : public QtNetworkProxyFactory
{
    Q_OBJECT
public:
    enum Mode
    {
        NoProxy = 0,
        SystemProxy = 1,
        CustomProxy = 2,
    };

    explicit QtNetworkProxyProvider(QObject* parent = nullptr);

    int mode() const;
    void setMode(int mode);
    QSharedPointer<QtNetworkProxyFactory> customProxyFactory() const;
    void setCustomProxyFactory(QSharedPointer<QtNetworkProxyFactory> factory);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query = QNetworkProxyQuery()) override;

private slots:
    void onCustomProxySettingsChanged();

private:
    struct SystemAnswer
    {
        QList<QNetworkProxy> proxies;
        QElapsedTimer age;
    };

    QList<QNetworkProxy> systemProxies(const QNetworkProxyQuery& query);

    mutable QMutex m_mutex;
    int m_mode = NoProxy;
    QSharedPointer<QtNetworkProxyFactory> m_custom;
    // The system's answers by scheme, host and port, for a few seconds: a stream asks once per segment.
    QHash<QString, SystemAnswer> m_systemAnswers;
};
