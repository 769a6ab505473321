#pragma once

#include "inet/qt/download/abstractnetworkcookiesprovider.h"

#include <QSharedPointer>

// Passes every query to all its members and every member's answer out as its
// own: one query may bring one answer per member, and none marks the end.
class ComplexNetworkCookiesProvider : public AbstractNetworkCookiesProvider
{
    Q_OBJECT
public:
    explicit ComplexNetworkCookiesProvider(QObject* parent = nullptr);

    // Null pointers, this provider itself and members already held are ignored.
    void addProvider(const QSharedPointer<AbstractNetworkCookiesProvider>& provider);
    void removeProvider(const QSharedPointer<AbstractNetworkCookiesProvider>& provider);

public slots:
    // May be called from any thread; members are asked from ours.
    void queryForUrl(const QUrl& url) override;

private:
    QList<QSharedPointer<AbstractNetworkCookiesProvider>> m_providers;
};
