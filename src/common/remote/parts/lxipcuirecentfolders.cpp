/*
 * Copies a folder list to the peer when it changes locally and takes over the list the peer sends.
 * m_lastKnown is what both paths share: it tells a real local change from the echo of a received
 * one.
 */
#include "lxipcuirecentfolders.h"

// m_lastKnown is filled from the member, as the parameter has been moved from by then; this relies
// on m_folders being declared first.
LxIpcUiRecentFolders::LxIpcUiRecentFolders(bool master, QSharedPointer<AbstractUiRecentFolders> folders,
                                           QObject* parent)
    : QtAbstractLxIpcPart(parent), m_master(master), m_folders(std::move(folders)), m_lastKnown(m_folders->list())
{
    connect(m_folders.data(), &AbstractUiRecentFolders::listChanged, this, &LxIpcUiRecentFolders::onListChanged);
    if (!m_master)
        setReady(false);
}

void LxIpcUiRecentFolders::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("allFolders"))
        return;
    // Must come before setList: if that emits listChanged, onListChanged finds the lists equal and
    // does not send the list back.
    m_lastKnown = hash.value(QStringLiteral("folders")).toStringList();
    m_folders->setList(m_lastKnown);
    if (!m_master)
        setReady(true);
}

void LxIpcUiRecentFolders::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected && m_master)
    {
        m_lastKnown = m_folders->list();
        sendList();
    }
}

void LxIpcUiRecentFolders::onListChanged()
{
    const QStringList list = m_folders->list();
    if (list == m_lastKnown)
        return;
    m_lastKnown = list;
    if (isConnected())
        sendList();
}

void LxIpcUiRecentFolders::sendList()
{
    emit sendLx({{QStringLiteral("name"), QStringLiteral("recentFolders")},
                 {QStringLiteral("reason"), QStringLiteral("allFolders")},
                 {QStringLiteral("folders"), m_lastKnown}});
}
