/*
 * Copies a download's subtitle list out of the manager's info under a read lock, sorts it by
 * language name and serves the copy as rows. Each infoChanged signal rebuilds the whole copy
 * inside a model reset, so a row number means nothing after a change. rowCount() and data() read
 * only the copy and take no lock.
 */
#include "download/abstractuidownloadsubtitlesinfosmodel.h"

#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

#include <algorithm>

AbstractUiDownloadSubtitlesInfosModel::AbstractUiDownloadSubtitlesInfosModel(
    QSharedPointer<AbstractDownloadPersistentInfoManager> manager, QObject* parent)
    : QAbstractListModel(parent), m_manager(std::move(manager))
{
    // Without a manager or its info nothing is connected, and the model stays empty for its whole
    // life.
    if (!m_manager || m_manager->infoRef().isNull())
        return;
    connect(m_manager.data(), &AbstractDownloadPersistentInfoManager::infoChanged, this,
            &AbstractUiDownloadSubtitlesInfosModel::update);
    update();
}

AbstractUiDownloadSubtitlesInfosModel::~AbstractUiDownloadSubtitlesInfosModel() = default;

void AbstractUiDownloadSubtitlesInfosModel::update()
{
    QList<AbstractDownloadSubtitleInfo> rows;
    {
        const auto& ref = m_manager->infoRef();
        // The lock covers both the null check and the copy. It ends with the block, so the sort
        // and the reset signals run without it.
        const auto lock = ref.readLocker();
        if (ref.isNull())
            return;
        rows = ref.info()->rarelySet->subtitles;
    }
    // Stable, so entries with the same language name keep the order they have in the download's
    // list.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.languageName < b.languageName; });
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int AbstractUiDownloadSubtitlesInfosModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AbstractUiDownloadSubtitlesInfosModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const AbstractDownloadSubtitleInfo& row = m_rows[index.row()];
    if (role == LanguageNameRole)
        return row.languageName;
    if (role == LanguageCodeRole)
        return row.languageCode;
    return {};
}

QHash<int, QByteArray> AbstractUiDownloadSubtitlesInfosModel::roleNames() const
{
    return {{LanguageNameRole, "languageName"}, {LanguageCodeRole, "languageCode"}};
}
