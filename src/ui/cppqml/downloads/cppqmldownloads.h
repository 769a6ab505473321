/*
 * Offers QML one object whose constant properties lead to the download objects. The frontend and
 * the chooser are held by shared pointer; the remaining three objects are children held by raw
 * pointer.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

// Forward declarations suffice here, because the getters return QObject* and are defined in the
// .cpp, where the full classes are known.
class AbstractUiDownloadsErrorsReportsManager;
class AbstractUiDownloadsFilesExistsActionsManager;
class AppAbstractUiFrontendModule;
class CppQmlAbstractDownloadsMergeOptionsChooser;
class CppQmlExpiredDownloadsNotifier;

// App.downloads: where QML finds the objects that list, create, control and
// describe downloads. Most are the frontend's, handed out unchanged.
class CppQmlDownloads : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ model CONSTANT)
    Q_PROPERTY(QObject* modelTracker READ modelTracker CONSTANT)
    Q_PROPERTY(QObject* creator READ creator CONSTANT)
    Q_PROPERTY(QObject* mgr READ mgr CONSTANT)
    Q_PROPERTY(QObject* infos READ infos CONSTANT)
    Q_PROPERTY(QObject* infos3 READ infos3 CONSTANT)
    Q_PROPERTY(QObject* stats READ stats CONSTANT)
    Q_PROPERTY(QObject* newDownloadsRequests READ newDownloadsRequests CONSTANT)
    Q_PROPERTY(QObject* tracker READ tracker CONSTANT)
    Q_PROPERTY(QObject* speedTracker READ speedTracker CONSTANT)
    Q_PROPERTY(QObject* mergeOptionsChooser READ mergeOptionsChooser CONSTANT)
    Q_PROPERTY(QObject* moveFilesMgr READ moveFilesMgr CONSTANT)
    Q_PROPERTY(QObject* renameFilesMgr READ renameFilesMgr CONSTANT)
    Q_PROPERTY(QObject* filesHash READ filesHash CONSTANT)
    Q_PROPERTY(QObject* scheduler READ scheduler CONSTANT)
    Q_PROPERTY(QObject* previews READ previews CONSTANT)
    Q_PROPERTY(QObject* tags READ tags CONSTANT)
    Q_PROPERTY(QObject* tagsHelper READ tagsHelper CONSTANT)
    Q_PROPERTY(QObject* tagsHelper2 READ tagsHelper2 CONSTANT)
    Q_PROPERTY(QObject* filesExistsActionsMgr READ filesExistsActionsMgr CONSTANT)
    Q_PROPERTY(QObject* errorsReportsMgr READ errorsReportsMgr CONSTANT)
    Q_PROPERTY(QObject* logics READ logics CONSTANT)
    Q_PROPERTY(QObject* expiredDownloads READ expiredDownloads CONSTANT)
    Q_PROPERTY(QObject* autoRetryMgr READ autoRetryMgr CONSTANT)
public:
    // frontend may be null; every getter except mergeOptionsChooser then returns null. The
    // properties are CONSTANT and send no change signal, so QML cannot be moved to another
    // frontend through this object: that takes a new CppQmlDownloads.
    CppQmlDownloads(QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent = nullptr);
    // Its types for QML, which the shell's files import; before any engine loads them.
    static void registerQmlTypes();
    ~CppQmlDownloads() override;

    QObject* model() const;
    QObject* modelTracker() const;
    QObject* creator() const;
    QObject* mgr() const;
    QObject* infos() const;
    QObject* infos3() const;
    QObject* stats() const;
    QObject* newDownloadsRequests() const;
    QObject* tracker() const;
    QObject* speedTracker() const;
    // The same object as sharedMergeOptionsChooser(), given to QML as a plain pointer.
    QObject* mergeOptionsChooser() const;
    QObject* moveFilesMgr() const;
    QObject* renameFilesMgr() const;
    QObject* filesHash() const;
    QObject* scheduler() const;
    QObject* previews() const;
    QObject* tags() const;
    QObject* tagsHelper() const;
    QObject* tagsHelper2() const;
    QObject* filesExistsActionsMgr() const;
    // Null also when the frontend has no errors reports manager.
    QObject* errorsReportsMgr() const;
    QObject* logics() const;
    QObject* expiredDownloads() const;
    QObject* autoRetryMgr() const;

    // The module assembly adds it to the engine's united chooser.
    QSharedPointer<CppQmlAbstractDownloadsMergeOptionsChooser> sharedMergeOptionsChooser() const
    {
        // Hands out a further reference, so the chooser outlives this object for as long as the
        // receiver holds it.
        return m_mergeOptionsChooser;
    }

private:
    // Const, so the getters answer from one and the same frontend for this object's whole life.
    const QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    QSharedPointer<CppQmlAbstractDownloadsMergeOptionsChooser> m_mergeOptionsChooser;
    // This and the next two are deleted by QObject as children, and stay null where the
    // constructor does not make them.
    AbstractUiDownloadsFilesExistsActionsManager* m_filesExistsActionsManager = nullptr;
    AbstractUiDownloadsErrorsReportsManager* m_errorsReportsManager = nullptr;
    CppQmlExpiredDownloadsNotifier* m_expiredDownloadsNotifier = nullptr;
};
