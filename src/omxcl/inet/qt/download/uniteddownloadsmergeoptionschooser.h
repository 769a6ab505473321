#pragma once

#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>

// Forwards every question to all registered choosers (this process's user
// interface and the connected remote ones) and passes on the first answer;
// the other choosers are told the question is withdrawn. Questions asked
// while no chooser is registered wait for the first one. Engine thread;
// addChooser and removeChooser accept any thread.
class UnitedDownloadsMergeOptionsChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
public:
    using ChooserPtr = QSharedPointer<AbstractDownloadsMergeOptionsChooser>;

    explicit UnitedDownloadsMergeOptionsChooser(QObject* parent = nullptr);
    ~UnitedDownloadsMergeOptionsChooser() override;

public slots:
    void choose(qint64 newDownloadId, qint64 existingDownloadId, AbstractDownloadMergeTaskOptions choosenOptions,
                AbstractDownloadMergeTaskOptions allOptions) override;
    void abortChoose(qint64 newDownloadId, qint64 existingDownloadId) override;
    void addChooser(QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser);
    void removeChooser(QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser);

private slots:
    void onChoosen(qint64 newDownloadId, qint64 existingDownloadId, bool abort,
                   AbstractDownloadMergeTaskOptions choosenOptions);

private:
    using Key = QPair<qint64, qint64>;
    using Question = QPair<AbstractDownloadMergeTaskOptions, AbstractDownloadMergeTaskOptions>;

    QList<ChooserPtr> m_choosers;
    QHash<Key, QList<ChooserPtr>> m_pending;
    QHash<Key, Question> m_delayed;
};
