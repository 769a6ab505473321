/*
 * Shows connections as a flat list model and updates it by merging instead of rebuilding. Signals
 * from the two sources lead to refresh, which takes a freshly sorted list from sourceRows and
 * walks it beside the current rows, announcing only the differences. Both lists must be in
 * connectionLess order, because one comparison decides whether a row has gone or is new.
 */
#include "download/abstractuidownloadconnectionsmodel.h"

#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "qt/misc/naturalcompare.h"

#include <algorithm>

AbstractUiDownloadConnectionsModel::AbstractUiDownloadConnectionsModel(
    QSharedPointer<AbstractDownloadRunTimeInfoManager> runTimeManager,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> summaryManager, QObject* parent)
    : QAbstractListModel(parent), m_runTimeManager(std::move(runTimeManager)),
      m_summaryManager(std::move(summaryManager))
{
    // Either source may be null; without the run-time manager sourceRows returns nothing and the
    // model stays empty.
    if (m_runTimeManager)
        connect(m_runTimeManager.data(), &AbstractDownloadRunTimeInfoManager::infoChanged, this,
                &AbstractUiDownloadConnectionsModel::refresh);
    if (m_summaryManager)
        connect(m_summaryManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &AbstractUiDownloadConnectionsModel::onParentSummInfoChanged);
    refresh();
}

AbstractUiDownloadConnectionsModel::~AbstractUiDownloadConnectionsModel() = default;

bool AbstractUiDownloadConnectionsModel::connectionLess(const ConnectionRow& a, const ConnectionRow& b)
{
    if (a.host == b.host) {
        if (a.port != b.port)
            return a.port < b.port;
        return a.connectionCount < b.connectionCount;
    }
    const int natural = naturalCompare(a.host, b.host, true);
    if (natural != 0)
        return natural < 0;
    // Different hosts must not tie: in refresh neither row would then be less, and its insert
    // branch would add zero rows and loop forever.
    return a.host < b.host;
}

QList<AbstractUiDownloadConnectionsModel::ConnectionRow> AbstractUiDownloadConnectionsModel::sourceRows() const
{
    if (!m_runTimeManager)
        return {};
    const qint64 id = m_runTimeManager->id();
    QtConnectionsMap connections;
    // The summary takes precedence over the download's own connections, which is how a parent
    // shows those of its children.
    if (m_summaryManager && m_summaryManager->hasSummInfo(id))
        connections = m_summaryManager->summInfo(id).live->connections;
    else
        connections = m_runTimeManager->info().live->connections;
    QList<ConnectionRow> rows;
    rows.reserve(connections.size());
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        rows.append({it.key().host, it.key().port, it.value().count});
    std::sort(rows.begin(), rows.end(), &AbstractUiDownloadConnectionsModel::connectionLess);
    return rows;
}

void AbstractUiDownloadConnectionsModel::refresh()
{
    const QList<ConnectionRow> fresh = sourceRows();
    // When one side is empty a reset replaces the walk, and when both are, no signal is sent.
    if (fresh.isEmpty() || m_rows.isEmpty()) {
        if (fresh.isEmpty() && m_rows.isEmpty())
            return;
        beginResetModel();
        m_rows = fresh;
        endResetModel();
        return;
    }
    // Rows are matched by host and port without the count, so a changed count updates a row in
    // place and views keep their selection on it.
    const auto samePlace = [](const ConnectionRow& a, const ConnectionRow& b) {
        return a.host == b.host && a.port == b.port;
    };
    qsizetype io = 0;
    qsizetype in = 0;
    // Example: old rows a:80 (2), c:80 (1) and fresh rows a:80 (3), b:80 (1). The first row is
    // updated, b is inserted at 1, which moves io to 2, and the loop ends with c left over for the
    // removal below.
    while (io < m_rows.size() && in < fresh.size()) {
        if (m_rows[io] == fresh[in]) {
            ++io;
            ++in;
        } else if (samePlace(m_rows[io], fresh[in])) {
            const qsizetype first = io;
            // Neighbouring matches are gathered into one dataChanged; rows inside the run whose
            // count did not change are included.
            while (io < m_rows.size() && in < fresh.size() && samePlace(m_rows[io], fresh[in])) {
                m_rows[io].connectionCount = fresh[in].connectionCount;
                ++io;
                ++in;
            }
            emit dataChanged(index(int(first)), index(int(io - 1)));
        } else if (connectionLess(m_rows[io], fresh[in])) {
            // Old rows that sort before the next fresh one cannot appear later in the sorted list,
            // so the whole run is removed at once. io stays put, as the following row slides into
            // its place.
            qsizetype end = io;
            while (end < m_rows.size() && connectionLess(m_rows[end], fresh[in]))
                ++end;
            beginRemoveRows(QModelIndex(), int(io), int(end - 1));
            m_rows.remove(io, end - io);
            endRemoveRows();
        } else {
            qsizetype end = in;
            while (end < fresh.size() && connectionLess(fresh[end], m_rows[io]))
                ++end;
            // The last row is inclusive, hence the -1: with io 1, in 1 and end 3, rows 1 to 2 are
            // announced.
            beginInsertRows(QModelIndex(), int(io), int(io + (end - in) - 1));
            for (qsizetype k = in; k < end; ++k)
                m_rows.insert(io + (k - in), fresh[k]);
            endInsertRows();
            // Steps over the inserted rows, back to the same old row as before.
            io += end - in;
            in = end;
        }
    }
    // At most one list has rows left here: old ones have gone, fresh ones belong at the end.
    if (io < m_rows.size()) {
        beginRemoveRows(QModelIndex(), int(io), int(m_rows.size() - 1));
        m_rows.remove(io, m_rows.size() - io);
        endRemoveRows();
    } else if (in < fresh.size()) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + (fresh.size() - in) - 1));
        m_rows.append(fresh.mid(in));
        endInsertRows();
    }
}

void AbstractUiDownloadConnectionsModel::onParentSummInfoChanged(const QList<qint64>& ids)
{
    if (m_runTimeManager && ids.contains(m_runTimeManager->id()))
        refresh();
}

int AbstractUiDownloadConnectionsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AbstractUiDownloadConnectionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ConnectionRow& row = m_rows[index.row()];
    switch (role) {
    case HostRole:
        return row.host;
    case PortRole:
        return row.port;
    case ConnectionCountRole:
        return row.connectionCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> AbstractUiDownloadConnectionsModel::roleNames() const
{
    return {{HostRole, "host"}, {PortRole, "port"}, {ConnectionCountRole, "connectionCount"}};
}
