#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "downloadserrorkind.h"

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class QtAppMiscDataKeeper;

// Remembers, across restarts, every kind of error each download has failed
// with, and announces a kind the first time a download fails with it, so
// that a download failing again and again counts once. Engine thread.
class DownloadsErrorsEverCollector : public QObject
{
    Q_OBJECT
public:
    static const QString ERRORS;

    DownloadsErrorsEverCollector(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                 QSharedPointer<AbstractDownloadsTracker> tracker,
                                 QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent = nullptr);
    ~DownloadsErrorsEverCollector() override;

signals:
    void newError(qint64 downloadId, AbstractError error);

public slots:
    void onDownloadsFailed(QList<qint64> ids);
    void onDownloadsRemoved(QList<qint64> ids);

private:
    // The kinds of one download in the order first seen, each with that first error.
    using DownloadErrors = QList<std::pair<DownloadsErrorKind, AbstractError>>;

    void loadIfNeeded();
    void save();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    bool m_loaded = false;
    QHash<qint64, DownloadErrors> m_errors;
};
