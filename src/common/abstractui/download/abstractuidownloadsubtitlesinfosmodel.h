/*
 * Declares a read-only list model whose rows are a sorted snapshot of a download's subtitles.
 */
#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>

class AbstractDownloadPersistentInfoManager;

// The subtitles a media download offers, by language name.
class AbstractUiDownloadSubtitlesInfosModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Numbered above Qt::UserRole to stay clear of Qt's built-in roles. A new role needs a branch
    // in data() and a name in roleNames().
    enum Role { LanguageNameRole = Qt::UserRole + 1, LanguageCodeRole };

    explicit AbstractUiDownloadSubtitlesInfosModel(QSharedPointer<AbstractDownloadPersistentInfoManager> manager,
                                                   QObject* parent = nullptr);
    ~AbstractUiDownloadSubtitlesInfosModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private slots:
    void update();

private:
    // May be null; update() is then never connected or called, so it uses the pointer unchecked.
    QSharedPointer<AbstractDownloadPersistentInfoManager> m_manager;
    // Replaced only between beginResetModel() and endResetModel(), so views never see the rows
    // change unannounced.
    QList<AbstractDownloadSubtitleInfo> m_rows;
};
