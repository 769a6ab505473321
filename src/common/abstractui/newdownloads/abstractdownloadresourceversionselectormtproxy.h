#pragma once

#include "inet/qt/download/abstractdownloadresourceversionselector.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <atomic>

// The engine's version selector as other threads may read it: a copy of its
// versions taken before the constructor returns and the selected index kept
// atomically. Lives in the selector's thread, where every change is applied.
class AbstractDownloadResourceVersionSelectorMtProxy : public QObject
{
    Q_OBJECT
public:
    using Versions = QList<AbstractDownloadResourceVersionSelector::CompositeVersion>;

    // Blocks until the selector's thread has copied the versions when that is
    // another thread than the caller's.
    explicit AbstractDownloadResourceVersionSelectorMtProxy(
        QSharedPointer<AbstractDownloadResourceVersionSelector> selector, QObject* parent = nullptr);
    ~AbstractDownloadResourceVersionSelectorMtProxy() override;

    // Any thread.
    const Versions& versions() const { return m_versions; }
    int selectedVersion() const { return m_selectedVersion.load(); }

signals:
    void selectedVersionChanged();

public slots:
    // Any thread; applied in the selector's.
    void setSelectedVersion(int index);

private slots:
    void updateByConstructor();
    void onSelectedVersionChanged();

private:
    QSharedPointer<AbstractDownloadResourceVersionSelector> m_selector;
    // Written only before the constructor returns.
    Versions m_versions;
    std::atomic<int> m_selectedVersion{-1};
};
