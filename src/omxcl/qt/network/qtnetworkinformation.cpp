/*
 * Keeps a copy of Qt's reachability value and signals when the copy changes. Reading the value or
 * connecting to its signal leads to follow(), which loads a backend if none is there, subscribes
 * to it and takes in the first value silently. Later backend signals and forced updates go through
 * update() with announcements on.
 */
#include "qt/network/qtnetworkinformation.h"

#include "qtapplogstream.h"

#include <QMetaMethod>
#include <QNetworkInformation>

QtNetworkInformation::QtNetworkInformation(QObject* parent) : QObject(parent)
{
}

int QtNetworkInformation::reachability() const
{
    // Reading is what asks for the backend; the stored value is all it changes.
    const_cast<QtNetworkInformation*>(this)->follow();
    return m_reachability;
}

void QtNetworkInformation::connectNotify(const QMetaMethod& signal)
{
    // Connecting to networkTypeChanged alone does not load a backend.
    if (signal == QMetaMethod::fromSignal(&QtNetworkInformation::reachabilityChanged))
        follow();
}

void QtNetworkInformation::follow()
{
    if (m_following)
        return;
    // Set before the attempt, so a failed load is not repeated by each later read.
    m_following = true;
    if (!QNetworkInformation::instance()) {
        // NetworkManager's backend first: it is the one that knows reachability here.
        if (!QNetworkInformation::loadBackendByName(QStringLiteral("networkmanager")) &&
            !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            OMX_LOG_DEFAULT << "ASSERTION FAILED: QNetworkInformation::loadBackendByFeatures( "
                               "QNetworkInformation::Feature::Reachability), " OMX_SOURCE;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            &QtNetworkInformation::qt6UpdateNetworkTypeAndReachability);
    // The first value is no change: whoever asked reads it now.
    update(false);
}

void QtNetworkInformation::forceUpdate()
{
    // When nothing has followed yet, follow() itself takes in the value, without a signal; later
    // calls announce a difference.
    if (!m_following) {
        follow();
        return;
    }
    qt6UpdateNetworkTypeAndReachability();
}

void QtNetworkInformation::setNetworkTypes(NetworkTypes types)
{
    // Set before the comparison: even setting the types already held keeps update() from touching
    // them.
    m_networkTypesSet = true;
    if (types == m_networkTypes)
        return;
    m_networkTypes = types;
    emit networkTypeChanged();
}

void QtNetworkInformation::qt6UpdateNetworkTypeAndReachability()
{
    update(true);
}

void QtNetworkInformation::update(bool announce)
{
    OMX_LOG(4, 0x1) << "[QtNetworkInformation]: updating network state";
    int value = 0;
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        const int reported = int(info->reachability());
        // Values outside 1 to 4 count as unknown: 5 becomes 0.
        value = reported >= 1 && reported <= 4 ? reported : 0;
    } else {
        OMX_LOG(4, 0x1) << "[QtNetworkInformation]: failed to query network information from Qt";
    }
    OMX_LOG(4, 0x1) << "[QtNetworkInformation]: network type: " << 1;
    OMX_LOG(4, 0x1) << "[QtNetworkInformation]: network reachability: " << value;
    if (!m_networkTypesSet && m_networkTypes.toInt() != int(NetworkType::Unknown)) {
        m_networkTypes = NetworkType::Unknown;
        if (announce)
            emit networkTypeChanged();
    }
    if (value != m_reachability) {
        // Stored before the signal, so a slot that reads reachability() gets the new value.
        m_reachability = value;
        if (announce)
            emit reachabilityChanged();
    }
}
