/*
 * Holds a snapshot of the update state between signals: the getters return cached fields without
 * asking the manager, and refresh() alone changes them. Stage, state and initiator are stored as
 * int and cast to their QtUpdate enumerations on reading. The object shares ownership of the
 * updates manager, while the module's updater core is looked up for each use and not kept.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>

#include "update/qt/qtupdate.h"

class ModuleUpdaterCore;
class QtAppUpdatesManager;

// One module's update manager as QML properties, refreshed on each of the
// updates manager's state signals, with the user's actions as slots.
class CppQmlUpdatesManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updatesAvailable READ updatesAvailable NOTIFY updatesAvailableChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString changelog READ changelog NOTIFY changelogChanged)
    Q_PROPERTY(QtUpdate::Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(QtUpdate::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool restartRequired READ restartRequired NOTIFY restartRequiredChanged)
    Q_PROPERTY(QString lastErrorDescription READ lastErrorDescription NOTIFY lastErrorDescriptionChanged)
    Q_PROPERTY(QtUpdate::Initiator initiator READ initiator NOTIFY initiatorChanged)
public:
    CppQmlUpdatesManager(const QString& moduleName, QSharedPointer<QtAppUpdatesManager> updatesManager,
                         std::function<void()> beforeCheck, QObject* parent = nullptr);

    bool updatesAvailable() const { return m_updatesAvailable; }
    QString version() const { return m_version; }
    QString changelog() const { return m_changelog; }
    QtUpdate::Stage stage() const { return QtUpdate::Stage(m_stage); }
    QtUpdate::State state() const { return QtUpdate::State(m_state); }
    int progress() const { return m_progress; }
    bool restartRequired() const { return m_restartRequired; }
    QString lastErrorDescription() const { return m_lastErrorDescription; }
    QtUpdate::Initiator initiator() const { return QtUpdate::Initiator(m_initiator); }

    // (value - minimum) / (maximum - minimum) * 100, -1 when the range is empty.
    static int progressPercent(quint64 minimum, quint64 maximum, quint64 value);

signals:
    // These signals come from refresh(), after the field has its new value. stateChanged() may
    // also come with an equal state, when the stage moved on.
    void updatesAvailableChanged();
    void versionChanged();
    void changelogChanged();
    void stageChanged();
    void stateChanged();
    void progressChanged();
    void restartRequiredChanged();
    void lastErrorDescriptionChanged();
    void initiatorChanged();

public slots:
    void checkForUpdates();
    void downloadUpdates();
    void installUpdates();
    void abort();
    void performRestart();
    void reset();

private slots:
    void onUpdateManagerStateChanged(const QString& moduleName);

private:
    // Null when there is no updates manager; callers test the result before use.
    ModuleUpdaterCore* core() const;
    void refresh();

    QString m_moduleName;
    // May be null: the fields then keep their defaults and the slots start no update work.
    QSharedPointer<QtAppUpdatesManager> m_updatesManager;
    // May be empty; otherwise it runs on each checkForUpdates(), even when no updater core is
    // found.
    std::function<void()> m_beforeCheck;
    // The starting values here are what QML reads until a refresh finds a manager.
    bool m_updatesAvailable = false;
    QString m_version;
    QString m_changelog;
    int m_stage = 0;
    int m_state = 0;
    // Percent from 0 to 100, or -1 when there is no figure to show.
    int m_progress = -1;
    bool m_restartRequired = false;
    QString m_lastErrorDescription;
    int m_initiator = 0;
};
