#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>

#include "appremotebackendpartssources.h"

class AbstractDownloadsMergeOptionsChooser;
class QtAbstractLxIpcPart;
class QtPasswordCheck;
class UnitedDownloadsMergeOptionsChooser;

// The one registry of an engine process: builds the root part of every
// connection its servers accept, with the connection's own gates and parts
// over the shared engine objects, and gathers the connections' merge-option
// choosers into one.
class AppRemoteBackendLxIpcProcessorsManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int apiLevel = 3;
    static constexpr int minPeerApiLevel = 2;

    explicit AppRemoteBackendLxIpcProcessorsManager(AppRemoteBackendPartsSources sources, QObject* parent = nullptr);
    ~AppRemoteBackendLxIpcProcessorsManager() override;

    // With a password check every part but "handshake" and "auth" waits for
    // the peer to be authorized.
    QSharedPointer<QtAbstractLxIpcPart> createProcessor(bool localPeer, QSharedPointer<QtPasswordCheck> passwordCheck);
    void releaseProcessor(QObject* rootPart);

    QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser() const { return m_mergeOptionsChooser; }
    int processorsCount() const { return int(m_processors.size()); }

signals:
    void serverShutdownRequested();

private slots:
    void onProcessorDestroyed(QObject* obj);

private:
    void forget(QObject* rootPart);

    AppRemoteBackendPartsSources m_sources;
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> m_mergeOptionsChooser;
    QHash<QObject*, QSharedPointer<AbstractDownloadsMergeOptionsChooser>> m_processors;
};
