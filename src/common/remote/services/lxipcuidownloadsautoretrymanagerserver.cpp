/*
 * Mirrors the auto-retry manager's state to a peer and takes the user's choice for an error back
 * to the manager. Both change slots send the full current list, not a difference, which lets the
 * "handshake" reply simply call them. A "setErrorAllowAutoRetryByUser" message gets no direct
 * answer; the peer hears of its effect when the manager signals a change.
 */
#include "lxipcuidownloadsautoretrymanagerserver.h"

#include "abstractuierror.h"
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "settings/abstractuidownloadsautoretrymanager.h"

LxIpcUiDownloadsAutoRetryManagerServer::LxIpcUiDownloadsAutoRetryManagerServer(
    QSharedPointer<AbstractUiDownloadsAutoRetryManager> manager, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(std::move(manager))
{
    connect(m_manager.data(), &AbstractUiDownloadsAutoRetryManager::allowedErrorsChanged, this,
            &LxIpcUiDownloadsAutoRetryManagerServer::onAllowedErrorsChanged);
    connect(m_manager.data(), &AbstractUiDownloadsAutoRetryManager::downloadsIdsChanged, this,
            &LxIpcUiDownloadsAutoRetryManagerServer::onDownloadsIdsChanged);
}

void LxIpcUiDownloadsAutoRetryManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("handshake")) {
        // This class has no onConnectChanged of its own, so a peer that skips the handshake learns
        // a list only when it next changes.
        onAllowedErrorsChanged();
        onDownloadsIdsChanged();
    } else if (reason == QLatin1String("setErrorAllowAutoRetryByUser")) {
        // The error is a local object passed by address, so the pointer is valid only until this
        // branch ends.
        AbstractUiError error(errorFromVariantHash(hash.value(QStringLiteral("error")).toHash()));
        m_manager->setErrorAllowAutoRetryByUser(&error, hash.value(QStringLiteral("allow")).toBool());
    }
}

void LxIpcUiDownloadsAutoRetryManagerServer::onAllowedErrorsChanged()
{
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("allowedErrorsChanged")},
                 {QStringLiteral("errors"), errorKindsToVariant(m_manager->allowedErrors())}});
}

void LxIpcUiDownloadsAutoRetryManagerServer::onDownloadsIdsChanged()
{
    // An empty list is sent as well, which is how the peer learns that no download is left in it.
    QVariantList ids;
    for (qint64 id : m_manager->downloadsIds())
        ids.append(qlonglong(id));
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("downloadsIdsChanged")},
                 {QStringLiteral("ids"), ids}});
}
