#pragma once

#include "settings/abstractuirecentfolders.h"

#include <QMutex>

// The recent folders in memory. Changes run in the object's thread (calls
// from others are re-posted with copies) under the mutex; list() may be read
// from any thread.
class UiRecentFoldersInMemory : public AbstractUiRecentFolders
{
    Q_OBJECT
public:
    // The most entries onUserChosenFolder leaves.
    static constexpr int Limit = 15;

    // The list is taken as it comes.
    explicit UiRecentFoldersInMemory(QStringList list = {}, QObject* parent = nullptr);
    ~UiRecentFoldersInMemory() override;

    QStringList list() const override;
    // An equal list changes nothing, so two lists kept in step stop echoing.
    void setList(QStringList list) override;

public slots:
    void onUserChosenFolder(QString folder) override;
    void removeFolder(QString folder) override;

private:
    bool repostedToOwnThread(const char* method, const QString& folder);

    mutable QMutex m_mutex;
    QStringList m_list;
};
