/*
 * Lets tests drive code written against the abstract bridge interfaces and then check what it did.
 * A test sets the public fields, passes the object in and reads the recorded lists afterwards.
 * BusyBridgeFiles still changes the disk, while the other fakes record calls and give preset
 * answers. Waiting takes no real time: the fake clock moves itself forward and can run a callback
 * that changes the other fakes meanwhile.
 */
#pragma once

// Recording stand-ins for the switch helper's services: files work on the
// real disk but may be marked busy (deleting fails, renaming works, as for a
// running program on Windows); processes, messages, starts and time are recorded.

#include "abstractbridgeclock.h"
#include "abstractbridgelauncher.h"
#include "abstractbridgenotifier.h"
#include "abstractbridgeprocesses.h"
#include "linuxbridgefiles.h"

#include <QSet>
#include <QStringList>
#include <functional>

class BusyBridgeFiles : public LinuxBridgeFiles
{
public:
    QSet<QString> busy;
    QStringList log;

    bool removeFile(const QString& path) override
    {
        // Logged before the attempt, so refused deletions appear too.
        log << QStringLiteral("rm ") + path;
        return !busy.contains(path) && LinuxBridgeFiles::removeFile(path);
    }
    bool rename(const QString& from, const QString& to) override
    {
        log << QStringLiteral("mv ") + from + QStringLiteral(" ") + to;
        if (!LinuxBridgeFiles::rename(from, to))
            return false;
        // The busy mark follows the file to its new name, so deleting it there fails as well.
        if (busy.remove(from))
            busy.insert(to);
        return true;
    }
};

class FakeBridgeProcesses : public AbstractBridgeProcesses
{
public:
    QList<RawProcess> list;
    quint32 own = 100;
    QString ownPath;
    bool mutexHeld = false;
    // The handle given for whichever pid is asked.
    int openResult = 7;
    QList<QPair<int, int>> waits; // handle, timeout
    QList<int> closed;
    int listings = 0;

    QList<RawProcess> processes() const override
    {
        // processes() is const, so the counter needs the cast; the fake itself must not be
        // declared const.
        ++const_cast<FakeBridgeProcesses*>(this)->listings;
        return list;
    }
    quint32 ownPid() const override { return own; }
    QString ownExecutable() const override { return ownPath; }
    bool isMutexHeld(const QString& name) const override
    {
        // Another name counts as not held even while mutexHeld is set.
        return mutexHeld && name == QLatin1String("VLT Application Mutex Win");
    }
    int openForWaiting(quint32) override { return openResult; }
    void waitForExit(int handle, int timeoutMs) override { waits << qMakePair(handle, timeoutMs); }
    void closeHandle(int handle) override { closed << handle; }

    void add(quint32 pid, quint32 parent, const QString& executable, const QString& fileName = QString())
    {
        RawProcess p;
        p.pid = pid;
        p.parentPid = parent;
        p.executable = executable;
        // "/opt/v5/vlt" gives "vlt" unless the test names another file.
        p.fileName = fileName.isEmpty() ? executable.mid(executable.lastIndexOf(QLatin1Char('/')) + 1) : fileName;
        list << p;
    }
};

class RecordingBridgeNotifier : public AbstractBridgeNotifier
{
public:
    QStringList events;
    void showUpdateNotice() override { events << QStringLiteral("notice"); }
    void showLaunchFailure() override { events << QStringLiteral("failure"); }
    void showNoUserToLaunchAs() override { events << QStringLiteral("no user"); }
    bool activatePreviousWindow() override
    {
        events << QStringLiteral("activate");
        return false;
    }
};

class RecordingBridgeLauncher : public AbstractBridgeLauncher
{
public:
    QList<QStringList> launches; // executable, then the arguments
    QStringList urls;
    QList<QStringList> runs;
    bool launchSucceeds = true;
    bool hasUser = true;
    // Not owned and may be null; pointed at BusyBridgeFiles::log, it puts starts and file steps in
    // one order.
    QStringList* sharedLog = nullptr;

    bool hasUserToLaunchAs() const override { return hasUser; }
    bool launchUnelevated(const QString& executable, const QStringList& arguments) override
    {
        launches << (QStringList{executable} + arguments);
        if (sharedLog)
            *sharedLog << QStringLiteral("launch");
        return launchSucceeds;
    }
    bool openUrlInDefaultBrowser(const QString& url) override
    {
        urls << url;
        if (sharedLog)
            *sharedLog << QStringLiteral("url");
        return true;
    }
    bool runAndWait(const QString& programName, const QStringList& arguments) override
    {
        runs << (QStringList{programName} + arguments);
        return true;
    }
};

class FakeBridgeClock : public AbstractBridgeClock
{
public:
    double now = 1000.0;
    QList<int> sleeps;
    std::function<void()> onSleep;

    double nowSeconds() const override { return now; }
    void sleepMs(int ms) override
    {
        sleeps << ms;
        // Time moves before the callback runs, so onSleep sees the end of the wait: 250 ms takes
        // 1000.0 to 1000.25.
        now += ms / 1000.0;
        if (onSleep)
            onSleep();
    }
};
