/*
 * Plans the disk work that brings a download's files to the names they need, carries it out and
 * records the outcome. The methods that plan a whole list give one operation per file, or an empty
 * list when there is nothing to do, so a list index is also a file index. performInitializeOps()
 * works through the list one operation at a time and may pause for a flush or for the user's
 * answer. onFinished() sends the operations back with their results and the count done, which
 * applyFilesInitOpsFinished() writes into the file records.
 */
#include "abstractdownloadfileops.h"

#include "fs/qt/qtfileflushbatch.h"
#include "fs/qt/qtuserfilemode.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/qtdownloadfilesystem.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <memory>

using Names = AbstractDownloadFileNames;
using Fs = QtDownloadFileSystem;

namespace {

// The list type is registered under several spellings because string-based signal signatures are
// matched by the written type name, and queued delivery needs registered types.
void registerMetaTypes()
{
    qRegisterMetaType<AbstractDownloadFileOps::FileInitializeOperation>(
        "AbstractDownloadFileOps::FileInitializeOperation");
    qRegisterMetaType<AbstractDownloadFileOps::Operations>("QList<AbstractDownloadFileOps::FileInitializeOperation>");
    qRegisterMetaType<AbstractDownloadFileOps::Operations>("QVector<AbstractDownloadFileOps::FileInitializeOperation>");
    qRegisterMetaType<AbstractDownloadFileOps::Operations>("AbstractDownloadFileOps::Operations");
    qRegisterMetaType<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction");
}

const int s_abstractdownloadfileopsRegistered = (registerMetaTypes(), 0);

// The first name of the operation that would leave the download folder, or empty.
QString nameOutsideFolder(const AbstractDownloadFileOps::FileInitializeOperation& op)
{
    using Ops = AbstractDownloadFileOps;
    // Only names the operation uses on disk are checked: a Create carries a sourceName too, but
    // does not read it. An empty name comes back as "<empty>", because an empty result means that
    // no name was refused.
    const bool usesSource = op.type == Ops::Move || op.type == Ops::CheckExists || op.type == Ops::Flush;
    const bool usesTarget = op.type == Ops::Create || op.type == Ops::Move;
    if (usesSource && !Names::isSafeRelativePath(op.sourceName))
        return op.sourceName.isEmpty() ? QStringLiteral("<empty>") : op.sourceName;
    if (usesTarget && !Names::isSafeRelativePath(op.targetName))
        return op.targetName.isEmpty() ? QStringLiteral("<empty>") : op.targetName;
    if (!op.finalName.isEmpty() && !Names::isSafeRelativePath(op.finalName))
        return op.finalName;
    return {};
}

} // namespace

AbstractDownloadFileOps::AbstractDownloadFileOps(QObject* parent)
    : QObject(parent)
{
}

bool AbstractDownloadFileOps::isFileComplete(const AbstractDownloadFileInfo& file)
{
    // Bytes alone cannot complete a file of unknown size (-1), so the flag counts as well.
    return file.isComplete() || (file.flags & AbstractDownloadFileInfo::FileCountedComplete);
}

// fromFinalPath asks where the file should end up; otherwise the question is what its present disk
// name should become. The returned flag tells whether the name belongs in tmpPath rather than
// path. With suffix "part", an incomplete "a/b.mkv" needs "a/b.mkv.part", or
// "a/.unwanted/b.mkv.part" at priority 0.
std::pair<QString, bool> AbstractDownloadFileOps::needPath(const AbstractDownloadFileInfo& file, bool fromFinalPath,
                                                          const AbstractDownloadSettings& settings,
                                                          bool keepPartialSuffix)
{
    const QString& base = fromFinalPath ? file.path : file.nameOnDisk();
    const bool unwanted = file.priority == 0;
    QString path = Names::unwantedFilePath(base, unwanted);
    bool temporary = unwanted;
    if (settings.partialDownloadFileSuffix.isEmpty())
        return {path, temporary};

    const QString suffix = QLatin1Char('.') + settings.partialDownloadFileSuffix;
    const bool complete = isFileComplete(file);
    if (!complete && !path.endsWith(suffix)) {
        // The suffix is added before the length is cut, since limitFileNameLength() takes bytes
        // from before the first dot or from the start and so leaves the ending.
        path = Names::limitFileNameLength(path + suffix);
        temporary = true;
    } else if (complete && path.endsWith(suffix)) {
        if (keepPartialSuffix)
            temporary = true;
        else
            path.chop(suffix.size());
    }
    return {path, temporary};
}

AbstractDownloadFileOps::FileInitializeOperation
AbstractDownloadFileOps::calcFileInitOp(const AbstractDownloadSettings& settings, const AbstractDownloadFileInfo& file,
                                        bool preallocate, bool keepPartialSuffix)
{
    FileInitializeOperation op;
    const QString& current = file.nameOnDisk();
    if (!file.isCreated()) {
        op.type = Create;
        if (preallocate && file.size != -1)
            op.createSize = file.size;
    } else {
        // Judged from the disk name, not the final one: an incomplete "b (1).mkv.part" with path
        // "b.mkv" already fits, whereas comparing it with "b.mkv.part" would ask for a move each
        // time.
        const auto [needed, temporary] = needPath(file, false, settings, keepPartialSuffix);
        // Adoption is for a disk name that is right but still recorded as temporary, as when the
        // suffix setting has been emptied: "b.mkv.part" then becomes the final name without a
        // rename.
        if (current != needed)
            op.type = Move;
        else if (isFileComplete(file) && !temporary && !file.tmpPath.isEmpty() && !keepPartialSuffix)
            op.type = AdoptPartialName;
    }

    if (op.type == Create || op.type == Move) {
        op.sourceName = current;
        const auto [target, temporary] = needPath(file, true, settings, keepPartialSuffix);
        op.targetName = target;
        op.resultIsTemporary = temporary;
        // Creation also looks at the name without the suffix, so that a "b.mkv" already on disk is
        // noticed when "b.mkv.part" is about to be made.
        const QString suffix = QLatin1Char('.') + settings.partialDownloadFileSuffix;
        if (op.type == Create && !settings.partialDownloadFileSuffix.isEmpty() && target.endsWith(suffix))
            op.finalName = target.left(target.size() - suffix.size());
        // After a power cut the final name must never stand for a file whose last pages were lost.
        op.flushFirst = op.type == Move && !temporary && isFileComplete(file);
    }

    // Later writes would change the time again, so only a complete file gets the server's date.
    if (settings.takeLastModifiedDateFromServer && op.type != None && isFileComplete(file)
        && file.lastModified.isValid())
        op.setLastModifiedDate = file.lastModified;
    return op;
}

AbstractDownloadFileOps::Operations AbstractDownloadFileOps::calcFilesInitOps(
    const AbstractDownloadSettings& settings, const AbstractDownloadPersistentInfo& info, bool preallocate)
{
    Operations ops;
    if (info.destination.type != DdtFolder || info.files.isEmpty())
        return ops;
    const bool keepSuffix = info.flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
    bool anything = false;
    for (const auto& file : info.files) {
        ops.append(calcFileInitOp(settings, file, preallocate, keepSuffix));
        anything = anything || ops.last().type != None;
    }
    if (!anything)
        ops.clear();
    return ops;
}

AbstractDownloadFileOps::Operations AbstractDownloadFileOps::calcCheckFilesExistsOps(
    const AbstractDownloadPersistentInfo& info)
{
    Operations ops;
    bool anyCreated = false;
    for (const auto& file : info.files) {
        FileInitializeOperation op;
        if (file.isCreated()) {
            op.type = CheckExists;
            op.sourceName = file.nameOnDisk();
            anyCreated = true;
        }
        ops.append(op);
    }
    if (!anyCreated)
        ops.clear();
    return ops;
}

AbstractDownloadFileOps::Operations AbstractDownloadFileOps::calcFlushWholeFilesOps(
    const AbstractDownloadSettings& settings, const AbstractDownloadPersistentInfo& info)
{
    Operations ops;
    if (info.destination.type != DdtFolder)
        return ops;
    const bool keepSuffix = info.flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
    bool anything = false;
    for (const auto& file : info.files) {
        FileInitializeOperation op;
        // A file that still needs a create, move or adoption is left out; a move to the final name
        // does its own flush through flushFirst.
        if (file.isCreated() && isFileComplete(file) && calcFileInitOp(settings, file, false, keepSuffix).type == None) {
            op.type = Flush;
            op.sourceName = file.nameOnDisk();
            anything = true;
        }
        ops.append(op);
    }
    if (!anything)
        ops.clear();
    return ops;
}

void AbstractDownloadFileOps::applyFilesInitOpFinishedSuccessfully(const FileInitializeOperation& op,
                                                                   AbstractDownloadFileInfo& file)
{
    switch (op.type) {
    // A create also ends with a name to record, so it continues into the Move case. The result may
    // differ from the target, for example "b (1).mkv", and is stored as tmpPath while temporary or
    // as path once final.
    case Create:
        file.flags |= AbstractDownloadFileInfo::FileCreated;
        [[fallthrough]];
    case Move:
        if (op.resultIsTemporary) {
            file.tmpPath = op.resultName;
        } else {
            file.tmpPath.clear();
            file.path = op.resultName;
        }
        break;
    case AdoptPartialName:
        file.path = file.tmpPath;
        file.tmpPath.clear();
        break;
    case CheckExists:
        // Clearing FileCreated makes the next calcFileInitOp() ask for a Create.
        if (!op.exists) {
            // The file is gone: it starts over.
            file.flags = 0;
            file.tmpPath.clear();
            file.sections.clear();
        }
        break;
    default:
        break;
    }
}

void AbstractDownloadFileOps::applyFilesInitOpsFinished(const Operations& ops, int count,
                                                        AbstractDownloadPersistentInfo& info)
{
    // count is the number of operations finished, so the one that failed and those after it change
    // no record. The other two bounds guard against lists of different length.
    const qsizetype n = std::min<qsizetype>({qsizetype(count), ops.size(), info.files.size()});
    for (qsizetype i = 0; i < n; ++i)
        applyFilesInitOpFinishedSuccessfully(ops[i], info.files[i]);
}

void AbstractDownloadFileOps::performInitializeOps(const QString& dstPath, const Operations& ops)
{
    // The list, index and running flag are used on the object's own thread, so a call from another
    // one is queued there with copies of its arguments.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, dstPath, ops] { performInitializeOps(dstPath, ops); },
                                  Qt::QueuedConnection);
        return;
    }
    // A call during a run is dropped and gets no finished signal of its own.
    if (m_running)
        return;
    m_running = true;
    m_dstPath = dstPath;
    m_ops = ops;
    m_currentIndex = 0;

    // Names come from servers, parsers and torrents: a list with one that would
    // leave the download folder is refused whole, before any disk work.
    for (const auto& op : m_ops) {
        const QString outside = nameOutsideFolder(op);
        if (!outside.isEmpty()) {
            OMX_LOG_DEFAULT << "[AbstractDownloadFileOps]: refused a file name outside the download folder: "
                            << outside;
            onFinished(genericError(2, OMX_SOURCE, "file name outside the download folder"));
            return;
        }
    }
    continuePerformInitializeOps();
}

void AbstractDownloadFileOps::continuePerformInitializeOps()
{
    // Read again on each entry, so a changed reaction applies from the next resume. With none set,
    // taken names are avoided by renaming.
    auto reaction = AbstractDownloadExistingFileReaction(m_existingFileReaction.load());
    if (reaction == DefrNotSpecified)
        reaction = DefrRename;
    while (m_currentIndex < m_ops.size()) {
        AbstractError error;
        if (performCurrentInitializeOp(reaction, error)) {
            ++m_currentIndex;
            continue;
        }
        // False without an error means a pause: either a flush is under way or a question is open.
        // m_currentIndex stays on this operation until the callback or fileExistsAction() advances
        // it.
        if (error.code == 0)
            return; // waiting for the user's answer
        onFinished(error);
        return;
    }
    onFinished({});
}

bool AbstractDownloadFileOps::checkIfFileExists(const QString& targetPath, const QString& finalPath)
{
    QStringList existing;
    if (!finalPath.isEmpty() && QFile::exists(finalPath))
        existing.append(finalPath);
    if (QFile::exists(targetPath))
        existing.append(targetPath);
    if (existing.isEmpty())
        return true;
    // A directly connected slot may answer inside this emit and run the rest of the list. The
    // callers return at once on false, so nothing here may use m_ops afterwards.
    emit fileExistsActionRequired(m_currentIndex, existing);
    return false;
}

bool AbstractDownloadFileOps::performCurrentInitializeOp(AbstractDownloadExistingFileReaction reaction,
                                                         AbstractError& error)
{
    auto& op = m_ops[m_currentIndex];
    const QString root = Names::withTrailingSlash(m_dstPath);

    if (op.type == None || op.type == AdoptPartialName)
        return true;
    if (op.type < None || op.type > Flush) {
        error = genericError(2, OMX_SOURCE);
        return false;
    }

    if (op.type == CheckExists) {
        op.exists = QFile::exists(root + op.sourceName);
        return true;
    }
    if (op.type == Flush) {
        if (op.flushed)
            return true;
        flushThenMove(reaction);
        return false;
    }

    const QString target = root + op.targetName;
    const QString final = op.finalName.isEmpty() ? QString() : root + op.finalName;
    bool overwrite = false;
    if (op.type == Create) {
        // fileExistsAction() comes back with overwrite or rename as the reaction, so the question
        // is not asked twice.
        if (reaction == DefrAsk && !checkIfFileExists(target, final))
            return false;
        overwrite = reaction == DefrOverwrite;
    }
    QtUserFileMode::makeUserPath(Names::folderPart(target));

    // The flush finishes later and calls this method again with flushed set, which then passes on
    // to the rename.
    if (op.type == Move && op.flushFirst && !op.flushed) {
        flushThenMove(reaction);
        return false;
    }
    if (op.type == Move) {
        auto [name, moveError] = Fs::renameToUniqueName(root + op.sourceName, target);
        error = moveError;
        op.resultName = name;
        if (!error.code) {
            // Other files may still sit in the old folder, so it is only remembered here and
            // removed at the end of the run.
            const QString from = Names::folderPart(op.sourceName);
            if (!from.isEmpty() && from != Names::folderPart(op.targetName))
                m_foldersToRemove.insert(from);
        }
    } else if (overwrite) {
        // With no final file, the partial name is created or reused. With one, truncating deletes
        // it and starts a new partial file; otherwise it is renamed to the partial name. A
        // leftover target is removed before that, as QFile::rename() does not replace an existing
        // file.
        const bool truncate = m_truncateFilesWhenCreating;
        if (final.isEmpty() || !QFile::exists(final)) {
            error = Fs::createFile(target, op.createSize, truncate ? Fs::Truncate : Fs::KeepExisting);
        } else if (truncate) {
            QFile finalFile(final);
            if (!finalFile.remove())
                error = qtFileError(finalFile, OMX_SOURCE);
            else
                error = Fs::createFile(target, op.createSize, Fs::Truncate);
        } else {
            // The existing final file becomes the partial file and keeps its content.
            QFile targetFile(target);
            QFile finalFile(final);
            if (targetFile.exists() && !targetFile.remove())
                error = qtFileError(targetFile, OMX_SOURCE);
            else if (!finalFile.rename(target))
                error = qtFileError(finalFile, OMX_SOURCE);
        }
        if (!error.code)
            op.resultName = target;
    } else {
        // The name itself first: the new-only create refuses it when taken,
        // and only then is a free form looked for.
        for (int attempt = 0; attempt < 2; ++attempt) {
            op.resultName = attempt == 0 ? target : Names::uniqueFileName(target).first;
            error = Fs::createFile(op.resultName, op.createSize, Fs::NewOnly);
            if (!error.code)
                break;
        }
        if (error.code)
            op.resultName.clear();
    }

    if (error.code)
        return false;
    // The name still includes the root here and is cut back only afterwards. A date that cannot be
    // set is logged and does not fail the operation.
    if (op.setLastModifiedDate.isValid()
        && !Fs::setLastModifiedTime(op.resultName, op.setLastModifiedDate)) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: setLastModifiedTime(op.resultName, op.setLastModifiedDate), "
                        << OMX_SOURCE;
    }
    op.resultName = op.resultName.mid(root.size());
    return true;
}

void AbstractDownloadFileOps::flushThenMove(AbstractDownloadExistingFileReaction reaction)
{
    const QString root = Names::withTrailingSlash(m_dstPath);
    // Each flush takes a new turn number, so callbacks that arrive after the run ended, or after a
    // newer flush began, do nothing.
    const quint64 turn = ++m_flushTurn;
    // Shared by both callbacks: the first can only return a folder, so its failure reaches the
    // second this way.
    auto error = std::make_shared<AbstractError>();
    const auto rename = [this, turn, reaction, root, error](const AbstractError& flushError) -> QString {
        if (turn != m_flushTurn || !m_running)
            return {};
        if (flushError.isError()) {
            *error = flushError;
            return {};
        }
        auto& op = m_ops[m_currentIndex];
        // Set before the operation is performed again, or a move would ask for another flush
        // without end.
        op.flushed = true;
        if (op.type == Flush)
            return Names::folderPart(root + op.sourceName);
        if (!performCurrentInitializeOp(reaction, *error))
            return {};
        return Names::folderPart(root + op.resultName);
    };
    const auto done = [this, turn, error](const AbstractError& folderError) {
        if (turn != m_flushTurn || !m_running)
            return;
        if (error->isError() || folderError.isError()) {
            onFinished(error->isError() ? *error : folderError);
            return;
        }
        ++m_currentIndex;
        continuePerformInitializeOps();
    };
    QtFileFlushBatch::forCurrentThread()->add(this, root + m_ops[m_currentIndex].sourceName, rename, done);
}

void AbstractDownloadFileOps::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, fileIndex, action] { fileExistsAction(fileIndex, action); },
                                  Qt::QueuedConnection);
        return;
    }
    // An answer for another index, or one that comes after the run ended, is ignored.
    if (!m_running || fileIndex != m_currentIndex)
        return;
    if (action == DfeaAbort) {
        emit fileExistsActionApplied(fileIndex, action, {});
        onFinished(genericErrorFromSource(OMX_SOURCE));
        return;
    }
    AbstractError error;
    if (performCurrentInitializeOp(action == DfeaOverwrite ? DefrOverwrite : DefrRename, error)) {
        emit fileExistsActionApplied(fileIndex, action, {});
        ++m_currentIndex;
        continuePerformInitializeOps();
        return;
    }
    emit fileExistsActionApplied(fileIndex, action, error);
    onFinished(error);
}

void AbstractDownloadFileOps::onFinished(const AbstractError& error)
{
    if (!m_running)
        return;
    if (!m_foldersToRemove.isEmpty()) {
        QStringList folders(m_foldersToRemove.cbegin(), m_foldersToRemove.cend());
        // Descending, so a subfolder goes before its parent.
        std::sort(folders.begin(), folders.end(), std::greater<QString>());
        // rmdir() removes empty folders only, so one that still holds files stays.
        QDir dst(m_dstPath);
        for (const auto& folder : folders)
            dst.rmdir(folder);
        m_foldersToRemove.clear();
    }
    // The state is taken out and the run marked as ended before the signal goes out, so a slot
    // called directly can start the next list. The index equals the number of operations done.
    const QString dstPath = std::exchange(m_dstPath, QString());
    const Operations ops = std::exchange(m_ops, Operations());
    const int done = std::exchange(m_currentIndex, 0);
    m_running = false;
    emit performInitializeOpsFinished(dstPath, ops, done, error);
}
