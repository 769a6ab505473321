#pragma once

#include "tags/abstractuidownloadstagmanager.h"
#include "tags/abstractuidownloadstagsmanager.h"

#include <QHash>
#include <QMap>
#include <QSet>

// One tag of the fake manager; its downloads are set by the test.
class FakeTagManager : public AbstractUiDownloadsTagManager
{
    Q_OBJECT
public:
    FakeTagManager(int id, QObject* parent) : AbstractUiDownloadsTagManager(id, id < 0, parent) {}

    QList<double> ids;
    QString tagName;

    QString name() const override { return tagName; }
    void setName(QString name) override { tagName = name; }
    QColor color() const override { return QColor(); }
    void setColor(QColor) override {}
    QList<double> downloadsIds() const override { return ids; }
    QStringList defaultExtensions() const override { return {}; }
    void setDefaultExtensions(QStringList) override {}
    QString defaultDownloadFolder() const override { return {}; }
    void setDefaultDownloadFolder(QString) override {}
};

// Tags kept by the test. Like the local manager, a reset replaces every
// tag object, deleting the old ones.
class FakeTagsManager : public AbstractUiDownloadsTagsManager
{
    Q_OBJECT
public:
    // Download id -> its tags.
    QMap<qint64, QSet<int>> tagsOf;

    QList<int> allTagsIds() const override { return m_tags.keys(); }
    AbstractUiDownloadsTagManager* tag(int id) const override { return m_tags.value(id); }
    void acquireNextTagId() override { emit nextTagId(m_nextId++); }
    void addTag(int tagId, QString name, QColor color) override;
    void removeTag(int tagId) override;
    QList<int> downloadTags(qlonglong downloadId) const override;
    void changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag) override;

    FakeTagManager* fakeTag(int id) const { return m_tags.value(id); }
    // New objects for every tag, with the same downloads; then wasReset.
    void resetAll(const QList<int>& keptIds);

private:
    QHash<int, FakeTagManager*> m_tags;
    int m_nextId = 1;
};
