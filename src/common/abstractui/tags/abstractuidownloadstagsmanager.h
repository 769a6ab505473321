#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

class AbstractUiDownloadsTagManager;

// All tags and the tags of downloads. The local implementation works on the
// engine of the same process, the remote one on an engine over the
// connection; both keep this slot order.
class AbstractUiDownloadsTagsManager : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiDownloadsTagsManager(QObject* parent = nullptr);
    ~AbstractUiDownloadsTagsManager() override;

    Q_INVOKABLE virtual QList<int> allTagsIds() const = 0;
    // Owned by the manager; may be replaced on wasReset.
    Q_INVOKABLE virtual AbstractUiDownloadsTagManager* tag(int id) const = 0;
    // The id arrives with nextTagId.
    Q_INVOKABLE virtual void acquireNextTagId() = 0;
    Q_INVOKABLE virtual void addTag(int tagId, QString name, QColor color) = 0;
    Q_INVOKABLE virtual void removeTag(int tagId) = 0;
    // Ascending: the downloads list's tag filter searches it by bisection.
    Q_INVOKABLE virtual QList<int> downloadTags(qlonglong downloadId) const = 0;
    Q_INVOKABLE virtual void changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag) = 0;

signals:
    void wasReset();
    void nextTagId(int id);
    void tagAdded(int id);
    void tagChanged(int id);
    void tagRemoved(int id);
    // Ascending ids.
    void downloadsTagsChanged(QList<double> downloadsIds);
};
