/*
 * Loads the saved folder list into the in-memory base and writes it back on each listChanged
 * signal.
 */
#include "settings/uirecentfoldersindb.h"

#include "appmiscdata.h"

// The base is built first, so miscData is read before it is moved from.
UiRecentFoldersInDb::UiRecentFoldersInDb(QSharedPointer<AppMiscData> miscData, QObject* parent)
    : UiRecentFoldersInMemory(miscData->recentFolders(), parent), m_miscData(std::move(miscData))
{
    // Direct, so the write has ended when the emit returns.
    connect(this, &AbstractUiRecentFolders::listChanged, this, &UiRecentFoldersInDb::onRecentFoldersChanged,
            Qt::DirectConnection);
}

UiRecentFoldersInDb::~UiRecentFoldersInDb() = default;

void UiRecentFoldersInDb::onRecentFoldersChanged()
{
    m_miscData->setRecentFolders(list());
}
