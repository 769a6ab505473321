#pragma once

#include "inet/qt/download/downloadstagdetails.h"

#include <QHash>
#include <QMutex>
#include <QObject>

// The details of every tag in memory; safe from any thread. Signals are
// emitted in the caller's thread after the mutex is released.
class DownloadsTagsDetailsKeeper : public QObject
{
    Q_OBJECT
public:
    explicit DownloadsTagsDetailsKeeper(QObject* parent = nullptr);
    ~DownloadsTagsDetailsKeeper() override;

    // The empty record for a tag without details.
    DownloadsTagDetails details(int tagId) const;
    // Equal details change nothing and signal nothing.
    void setDetails(int tagId, const DownloadsTagDetails& details);
    bool removeDetails(int tagId);
    void reset(const QHash<int, DownloadsTagDetails>& all);
    // The first tag, in hash order, whose extensions hold this one, sorted
    // or not (case-sensitive, without the dot); 0 when none.
    int tagIdByFileExtension(const QString& extension) const;

signals:
    void wasReset();
    void changed(int id);
    void removed(int id);

private:
    mutable QMutex m_mutex;
    QHash<int, DownloadsTagDetails> m_details;
};
