#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadtuner.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadPersistentInfoTuner;
class DmCoreModule;
class AbstractUiRecentFolders;

// The engine's tuners of new downloads that learn from the user's choices.
struct DmAppUserActionsEngine
{
    DmAppUserActionsEngine() = default;
    DmAppUserActionsEngine(QSharedPointer<AbstractDownloadPersistentInfoTuner> postBuild,
                           QSharedPointer<AbstractDownloadTuner> options, QObject* tunersThread)
        : postBuildTuners(std::move(postBuild)), optionsTuner(std::move(options)), tunersThreadObject(tunersThread)
    {
    }
    // The tuners of a started engine module, in its downloads module's thread.
    explicit DmAppUserActionsEngine(const QSharedPointer<DmCoreModule>& engine);

    // The chain of post-build tuners (folders by file type, by source, the default one).
    QSharedPointer<AbstractDownloadPersistentInfoTuner> postBuildTuners;
    QSharedPointer<AbstractDownloadTuner> optionsTuner;
    // An object of the thread the tuners belong to; null: the caller's thread.
    QPointer<QObject> tunersThreadObject;
};

// Tells the engine what the user changed in a download being created, so that
// the folder and options chosen become the next defaults, and the recent
// folders learn the folder. Main thread; the tuners are not thread-safe, so
// their calls go to their own thread with copies of the arguments.
class DmAppUserActionsManager : public QObject
{
    Q_OBJECT

public:
    DmAppUserActionsManager(DmAppUserActionsEngine engine, QSharedPointer<AbstractUiRecentFolders> recentFolders,
                            QObject* parent = nullptr);
    DmAppUserActionsManager(const QSharedPointer<DmCoreModule>& engine,
                            QSharedPointer<AbstractUiRecentFolders> recentFolders, QObject* parent = nullptr);
    ~DmAppUserActionsManager() override;

    // Bits of infoFields.
    static constexpr qulonglong DestinationPathChanged = 0x1;
    static constexpr qulonglong EffectiveTitleChanged = 0x2;

public slots:
    void onUserChangedDownloadSettings(qlonglong id, AbstractDownloadPersistentInfo info,
                                       QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                       qulonglong infoFields, bool creatingDownload);
    void onUserChangedDownloadOptions(qlonglong id, AbstractDownloadTuner::Options options,
                                      QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                      bool creatingDownload);

private:
    void runInTunersThread(std::function<void()> call);

    DmAppUserActionsEngine m_engine;
    QSharedPointer<AbstractUiRecentFolders> m_recentFolders;
};
