/*
 * Removes listed files below a root folder, and folders this leaves empty, as tasks known by an
 * id. A request first becomes a plan, a flat list of steps with a folder's contents ahead of the
 * folder; startTask() stores it and runTask() works through it. On an error that is not ignored,
 * or before taking files nobody listed, a task emits a signal and waits for continueTask() or
 * abortTask(). Calls from other threads are queued to the object's own, so the task table is used
 * from there only.
 */
#include "qtadvancedfilesremover.h"

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <algorithm>

QtAdvancedFilesRemover::QtAdvancedFilesRemover(bool ignoreAllErrors, bool missingIsRemoved, QObject* parent)
    : QObject(parent), m_ignoreAllErrors(ignoreAllErrors), m_missingIsRemoved(missingIsRemoved)
{
    // Registered under both spellings, because queued calls look a type up by the name it was
    // written with.
    qRegisterMetaType<QtAdvancedFilesRemover::RemoveFlags>("QFlags<QtAdvancedFilesRemover::RemoveFlag>");
    qRegisterMetaType<QtAdvancedFilesRemover::RemoveFlags>("QtAdvancedFilesRemover::RemoveFlags");
}

bool QtAdvancedFilesRemover::isLeftover(const QString& name)
{
    static const QStringList names{QStringLiteral(".directory"), QStringLiteral(".DS_Store"),
                                   QStringLiteral("desktop.ini"), QStringLiteral("Thumbs.db")};
    return names.contains(name, Qt::CaseInsensitive);
}

// Sets the order in which the files of one folder are removed; subfolders follow the key order of
// the map in buildPlan().
static void sortIgnoringCase(QStringList& files)
{
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// Leaves the names that may be joined to the root in files and returns the others, so that the
// task can report them instead of dropping them silently.
QStringList QtAdvancedFilesRemover::takeUnsafeNames(QStringList& files)
{
    QStringList unsafe;
    QStringList safe;
    for (const QString& f : std::as_const(files))
        (isSafeRelativePath(f) ? safe : unsafe).append(f);
    files = safe;
    return unsafe;
}

void QtAdvancedFilesRemover::remove(qint64 taskId, QString path, QStringList files,
                                    QtAdvancedFilesRemover::RemoveFlags flags)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { remove(taskId, path, files, flags); }, Qt::QueuedConnection);
        return;
    }
    // Has to come before planning, because buildPlan() joins the names to the path and lists those
    // folders without checking them.
    const QStringList refused = takeUnsafeNames(files);
    sortIgnoringCase(files);
    startTask(taskId, path, buildPlan(path, files, flags, false), refused);
}

// Meant for files that are already gone: only folders are planned, and a listed file that still
// exists keeps its folder, unless isLeftover() knows its name.
void QtAdvancedFilesRemover::removeEmptyFoldersOfRemovedFiles(qint64 taskId, QString path, QStringList files,
                                                              bool removeRootPathIfEmpty)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "removeEmptyFoldersOfRemovedFiles", Qt::QueuedConnection,
                                  Q_ARG(qint64, taskId), Q_ARG(QString, path), Q_ARG(QStringList, files),
                                  Q_ARG(bool, removeRootPathIfEmpty));
        return;
    }
    const QStringList refused = takeUnsafeNames(files);
    sortIgnoringCase(files);
    startTask(taskId, path,
              buildPlan(path, files, removeRootPathIfEmpty ? RemoveRootPathIfEmpty : RemoveFlags(), true), refused);
}

// With no file names the plan covers this folder alone. If it holds more than leftovers the plan
// is empty, and the task ends at once without an error.
void QtAdvancedFilesRemover::removeEmptyFolder(qint64 taskId, QString path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "removeEmptyFolder", Qt::QueuedConnection, Q_ARG(qint64, taskId),
                                  Q_ARG(QString, path));
        return;
    }
    startTask(taskId, path, buildPlan(path, {}, RemoveRootPathIfEmpty, true), {});
}

void QtAdvancedFilesRemover::removeFileIfExists(qint64 taskId, QString file, QtAdvancedFilesRemover::RemoveFlags flags)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { removeFileIfExists(taskId, file, flags); }, Qt::QueuedConnection);
        return;
    }
    const QFileInfo info(file);
    // exists() follows links, so a dangling link needs the second test. When nothing is there, no
    // task starts and no signal is emitted.
    if (!info.exists() && !info.isSymLink())
        return;
    remove(taskId, info.absolutePath(), {info.fileName()}, flags);
}

// Works from the bottom up: names are grouped by their first folder, and a recursive call plans
// each group. Take a/x.txt under /r, without flags, and a Thumbs.db beside it: the steps are to
// delete /r/a/Thumbs.db, then /r/a/x.txt, then the folder /r/a. If /r/a also holds notes.txt, only
// x.txt goes.
QtAdvancedFilesRemover::Plan QtAdvancedFilesRemover::buildPlan(const QString& path, const QStringList& files,
                                                               RemoveFlags flags, bool foldersOnly)
{
    Plan plan;
    QStringList directFiles;
    QMap<QString, QStringList> subFolders;
    for (const QString& f : files) {
        // The name a/b/c.txt goes into group a as b/c.txt; a name without a slash is a file of
        // this folder.
        const qsizetype slash = f.indexOf(QLatin1Char('/'));
        if (slash <= 0)
            directFiles.append(f);
        else
            subFolders[f.left(slash)].append(f.mid(slash + 1));
    }

    for (auto it = subFolders.cbegin(); it != subFolders.cend(); ++it) {
        // Subfolders get the flag whatever the caller passed: only for the root itself is removal
        // a choice.
        const Plan sub = buildPlan(path + QLatin1Char('/') + it.key(), it.value(), flags | RemoveRootPathIfEmpty,
                                   foldersOnly);
        // A file nobody listed, however deep it lies, keeps this folder from counting as empty
        // too.
        plan.extraneous = plan.extraneous || sub.extraneous;
        plan.askFirst = plan.askFirst || sub.askFirst;
        plan.items += sub.items;
    }

    const bool toTrash = flags.testFlag(MoveToRecycleBin);
    if (flags.testFlag(RemoveRootPathIfEmpty) && !plan.extraneous) {
        QStringList leftovers;
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            const QString name = e.fileName();
            // A link is not taken for a planned subfolder, even under the same name, and goes on
            // to the tests below.
            if (e.isDir() && !e.isSymLink() && subFolders.contains(name))
                continue;
            if (!foldersOnly && directFiles.contains(name))
                continue;
            if (isLeftover(name)) {
                leftovers.append(name);
                continue;
            }
            plan.extraneous = true;
            break;
        }
        if (!plan.extraneous) {
            // One move to the trash takes the folder with all it holds, so the steps gathered from
            // subfolders are replaced, not added to.
            if (toTrash) {
                plan.items = {Item{path, QString(), Method::ToTrash}};
                return plan;
            }
            for (const QString& l : std::as_const(leftovers))
                plan.items.append(Item{path, l, Method::DeleteFile});
        }
    }

    if (!foldersOnly) {
        for (const QString& f : std::as_const(directFiles))
            plan.items.append(Item{path, f, toTrash ? Method::ToTrash : Method::DeleteFile});
    }
    // Comes last, since rmdir removes a folder only once it is empty.
    if (flags.testFlag(RemoveRootPathIfEmpty) && !plan.extraneous)
        plan.items.append(Item{path, QString(), toTrash ? Method::ToTrash : Method::RemoveEmptyFolder});

    if (!foldersOnly && plan.extraneous && flags.testFlag(RemoveRootPathIfEmpty)
        && flags.testFlag(AskBeforeRemovingExtraneous)) {
        // Taking the whole folder replaces the single steps. As this is repeated on the way up,
        // the replacement ends at the highest folder that has the flag.
        plan.items = {Item{path, QString(), toTrash ? Method::ToTrash : Method::RemoveRecursively}};
        plan.askFirst = true;
    }
    return plan;
}

void QtAdvancedFilesRemover::startTask(qint64 taskId, const QString& root, Plan plan, const QStringList& refused)
{
    Task task;
    // Refused names come first so that nothing is removed before the caller has decided.
    QVector<Item> refusedItems;
    for (const QString& name : refused) {
        OMX_LOG_DEFAULT << "[QtAdvancedFilesRemover]: refusing a name outside the root: " << name;
        refusedItems.append(Item{root, name, Method::Refused});
    }
    plan.items = refusedItems + plan.items;
    task.plan = plan;
    // Links are resolved here so that removeItem() can compare real locations. A root that does
    // not exist has no canonical path and is only made absolute and cleaned.
    task.canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (task.canonicalRoot.isEmpty())
        task.canonicalRoot = QDir::cleanPath(QDir(root).absolutePath());
    // Copied into the task, as continueTask() can switch it on for one task without touching the
    // others.
    task.ignoreAll = m_ignoreAllErrors;
    m_tasks.insert(taskId, task);
    emit taskRunning(taskId, true);

    if (plan.askFirst) {
        Task& t = m_tasks[taskId];
        // Set before the signal, because a directly connected slot may call continueTask() at
        // once, and that ignores a task that is not waiting.
        t.waiting = true;
        t.askingAboutExtraneous = true;
        const auto it = std::find_if(plan.items.cbegin(), plan.items.cend(),
                                     [](const Item& i) { return i.method == Method::RemoveRecursively
                                                             || (i.method == Method::ToTrash && i.name.isEmpty()); });
        emit extraneousFilesDetected(taskId, it != plan.items.cend() ? it->path() : root);
        return;
    }
    runTask(taskId);
}

bool QtAdvancedFilesRemover::removeItem(const Task& task, const Item& item) const
{
    if (item.method == Method::Refused)
        return false;
    // A folder reached through a link may lie elsewhere: nothing outside the root goes.
    QString folder = QFileInfo(item.folder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(item.folder).absolutePath());
    if (!isPathInside(folder, task.canonicalRoot)) {
        OMX_LOG_DEFAULT << "[QtAdvancedFilesRemover]: refusing a path outside the root: " << item.path();
        return false;
    }
    const QString path = item.path();
    bool ok = false;
    switch (item.method) {
    case Method::ToTrash: ok = QFile::moveToTrash(path); break;
    case Method::DeleteFile: ok = QFile::remove(path); break;
    case Method::RemoveRecursively: ok = QDir(path).removeRecursively(); break;
    case Method::RemoveEmptyFolder: ok = QDir().rmdir(path); break;
    case Method::Refused: break;
    }
    // Looked at only after a failed attempt: with this option a path that is no longer there
    // counts as removed. Refused steps have returned above and cannot turn into a success here.
    if (!ok && m_missingIsRemoved) {
        const QFileInfo info(path);
        ok = !info.exists() && !info.isSymLink();
    }
    return ok;
}

void QtAdvancedFilesRemover::runTask(qint64 taskId)
{
    // Looked up by id again, as a slot called by taskRunning may already have aborted the task.
    auto it = m_tasks.find(taskId);
    if (it == m_tasks.end())
        return;
    // The loop does not go back to the event loop between steps, so an abortTask() queued from
    // another thread takes effect only when the plan ends or stops on an error.
    while (it->index < it->plan.items.size()) {
        const Item item = it->plan.items.at(it->index);
        if (removeItem(*it, item) || it->ignoreAll) {
            ++it->index;
            continue;
        }
        // The index stays on the failed step, so that continuing without ignoreError tries it
        // again. The iterator must not be used after the signal, since a slot can change the task
        // table.
        it->waiting = true;
        emit gotErrorRemovingFile(taskId, item.path());
        return;
    }
    emit taskRunning(taskId, false);
}

void QtAdvancedFilesRemover::continueTask(qint64 taskId, bool ignoreError, bool ignoreAllErrors)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "continueTask", Qt::QueuedConnection, Q_ARG(qint64, taskId),
                                  Q_ARG(bool, ignoreError), Q_ARG(bool, ignoreAllErrors));
        return;
    }
    auto it = m_tasks.find(taskId);
    // Drops a repeated or late answer, which could otherwise skip a step that has not failed.
    if (it == m_tasks.end() || !it->waiting)
        return;
    it->waiting = false;
    // After the question about extraneous files the plan runs as built and both arguments are
    // ignored; abortTask() is the way to decline.
    if (it->askingAboutExtraneous) {
        it->askingAboutExtraneous = false;
    } else {
        if (ignoreError)
            ++it->index;
        if (ignoreAllErrors)
            it->ignoreAll = true;
    }
    runTask(taskId);
}

void QtAdvancedFilesRemover::abortTask(qint64 taskId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abortTask", Qt::QueuedConnection, Q_ARG(qint64, taskId));
        return;
    }
    // Steps already carried out are not undone. An unknown id emits nothing.
    if (m_tasks.remove(taskId))
        emit taskRunning(taskId, false);
}
