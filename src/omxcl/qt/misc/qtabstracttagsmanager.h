#pragma once

#include <QHash>
#include <QObject>
#include "qt/misc/qttaginfo.h"

// Tag definitions by id, whoever keeps them (the user's tags, built-in ones,
// or both merged).
class QtAbstractTagsManager : public QObject
{
    Q_OBJECT

public:
    explicit QtAbstractTagsManager(QObject* parent = nullptr);

public slots:
    virtual QHash<int, QtTagInfo> tags() const = 0;
    virtual bool hasTag(int id) const = 0;
    // An empty record when there is no such tag.
    virtual QtTagInfo tag(int id) const = 0;
    virtual bool isTagReadOnly(int id) const = 0;
    // Never the same id twice.
    virtual int acquireNextTagId() = 0;
    virtual void addTag(int id, const QtTagInfo& info) = 0;
    virtual void changeTag(int id, const QtTagInfo& info) = 0;
    virtual void removeTag(int id) = 0;

signals:
    void tagAdded(int id);
    void tagChanged(int id);
    void tagRemoved(int id);
};
