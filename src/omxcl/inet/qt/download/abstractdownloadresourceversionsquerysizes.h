#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadspack.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>
#include <utility>

class AbstractDownloadResourceVersionSelector;
class AbstractDownloadsSimpleFactory;

// Learns the sizes a parser left open (-1) by running an information query of
// the web module for each such version or part, all at once in one pack.
class AbstractDownloadResourceVersionsQuerySizes : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadResourceVersionsQuerySizes(QSharedPointer<AbstractDownloadResourceVersionSelector> selector,
                                               QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                               QObject* parent = nullptr);
    ~AbstractDownloadResourceVersionsQuerySizes() override;

public slots:
    // Emits finished exactly once; at once when nothing is to be queried.
    void query();

signals:
    // The sizes learned are in the selector before this is emitted, even with an error.
    void finished(AbstractError error);

private slots:
    void onDownloadsRunning(bool isRunning);

private:
    QSharedPointer<AbstractDownloadResourceVersionSelector> m_selector;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    AbstractDownloadsPack m_pack;
    AbstractError m_lastError;
    // Query download id -> (version index, part index or -1 for the version itself).
    QHash<qint64, std::pair<int, int>> m_positions;
};
