#include "abstractdownloadpersistentinfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool sameError(const AbstractError& a, const AbstractError& b)
{
    return a.code == b.code && a.category == b.category && a.source == b.source
        && a.description == b.description;
}

bool sameDetails(const AbstractFileDetails& a, const AbstractFileDetails& b)
{
    return a == b;
}

const int s_abstractdownloadpersistentinfoRegistered = (qRegisterMetaType<AbstractDownloadPersistentInfo>("AbstractDownloadPersistentInfo"),
                          qRegisterMetaType<AbstractDownloadFileInfo>("AbstractDownloadFileInfo"),
                          qRegisterMetaType<AbstractDownloadSourceInfo>("AbstractDownloadSourceInfo"), 0);

} // namespace

bool AbstractDownloadPersistentInfo::operator==(const AbstractDownloadPersistentInfo& o) const
{
    return rarelySet == o.rarelySet && uuid == o.uuid && moduleUid == o.moduleUid && createdBy == o.createdBy
        && flags == o.flags && parentDownloadId == o.parentDownloadId && desc == o.desc && source == o.source
        && alternativeSource == o.alternativeSource && destination == o.destination && title == o.title
        && creationTime == o.creationTime && finishedTime == o.finishedTime && resumeData == o.resumeData
        && sameError(lastError, o.lastError) && lastErrorTime == o.lastErrorTime
        && resumeSupport == o.resumeSupport && files == o.files && allFilesType == o.allFilesType
        && tbu2c == o.tbu2c && priority == o.priority && supportedOptions == o.supportedOptions
        && webBrowser == o.webBrowser && launchableFileIndex == o.launchableFileIndex
        && existingFileReaction == o.existingFileReaction && order == o.order;
}

bool AbstractDownloadPersistentInfo::hasChildDownloads() const
{
    return !rarelySet->childrenDownloadsIds.isEmpty() && !(flags & FlagChildrenAreInternalParts);
}

bool AbstractDownloadPersistentInfo::hasError() const
{
    if (lastError->code == 0)
        return false;
    return !(lastError->code == 4 && lastError->category == "GenericError");
}

bool AbstractDownloadPersistentInfo::isFinishedWithNoError() const
{
    return (flags & FlagFinishedWithNoError) && !hasError();
}

void AbstractDownloadPersistentInfo::setLastError(const AbstractError& error)
{
    lastError = error;
    // In UTC, as a stored record reads back: the local clock costs a
    // time-zone look-up here and another at each write of the row.
    lastErrorTime = QDateTime::currentDateTimeUtc();
}

void AbstractDownloadPersistentInfo::setFinished(bool finished, bool setTime)
{
    if (finished)
        flags |= FlagFinished;
    else
        flags &= ~quint64(FlagFinished);
    if (setTime)
        finishedTime = finished ? QDateTime::currentDateTimeUtc() : QDateTime();
}

QString AbstractDownloadPersistentInfo::effectiveTitle() const
{
    if (!title.isEmpty())
        return title;
    if (!files.isEmpty())
        return files.first().path;
    if (!desc->title.isEmpty())
        return desc->title;
    return source.url.toString();
}

const QtCompactUrl& AbstractDownloadPersistentInfo::webPageOrResourceUrl() const
{
    return !source.webPageUrl.isNull() && source.webPageUrl.isValid() ? source.webPageUrl : source.url;
}

QString AbstractDownloadPersistentInfo::filePath(int fileIndex, bool finalName) const
{
    const auto& file = files.at(fileIndex);
    const QString& name = finalName ? file.path : file.nameOnDisk();
    if (destination.type == DdtFolder)
        return QDir(destination.path).filePath(name);
    return name;
}

bool AbstractDownloadPersistentInfo::countsAsDone(const AbstractDownloadFileInfo& file) const
{
    if (!(flags & FlagPerFileCompletion))
        return true;
    return file.isCreated() && file.isComplete();
}

qint64 AbstractDownloadPersistentInfo::filesTypesMask(bool selectedOnly, bool completeOnly) const
{
    qint64 mask = 0;
    for (const auto& f : files) {
        if (selectedOnly && !f.isSelected())
            continue;
        if (completeOnly && !f.isComplete())
            continue;
        mask |= qint64(1) << f.details->type;
    }
    return mask;
}

qint64 AbstractDownloadPersistentInfo::bytesDownloaded(bool selectedOnly) const
{
    qint64 result = 0;
    const bool perFile = flags & FlagPerFileCompletion;
    for (const auto& f : files) {
        if (selectedOnly && !f.isSelected())
            continue;
        if (perFile && !(f.isCreated() && f.isComplete()))
            continue;
        result += f.doneBytes();
    }
    return result;
}

qint64 AbstractDownloadPersistentInfo::totalSize(bool selectedOnly, bool donePartOnly, bool allowIncompletePart) const
{
    if (files.isEmpty())
        return (flags & FlagPerFileCompletion) ? 0 : -1;

    auto addTo = [](qint64& sum, qint64 size) {
        if (sum == -1)
            return;
        sum = size == -1 ? -1 : sum + size;
    };
    qint64 unselected = 0, done = 0, incomplete = 0;
    bool allIncomplete = true;
    for (const auto& f : files) {
        if (!f.isSelected()) {
            allIncomplete = false;
            addTo(unselected, f.size);
        } else if (countsAsDone(f)) {
            allIncomplete = false;
            if (f.size == -1)
                return -1;
            addTo(done, f.size);
        } else {
            addTo(incomplete, f.size);
        }
    }
    allIncomplete = allIncomplete && rarelySet->childrenDownloadsIds.isEmpty();

    if (!selectedOnly) {
        if (unselected == -1)
            return -1;
        done += unselected;
    }
    if (!donePartOnly)
        return incomplete == -1 ? -1 : done + incomplete;
    return (allowIncompletePart && allIncomplete) ? incomplete : done;
}

double AbstractDownloadPersistentInfo::uploadRatio() const
{
    if (tbu2c == 0)
        return 0.0;
    const qint64 size = totalSize(true, true, true);
    if (size == 0)
        return 0.0;
    return double(tbu2c) / double(size);
}

int AbstractDownloadPersistentInfo::firstSelectedFileIndex() const
{
    for (int i = 0; i < files.size(); ++i) {
        if (files[i].isSelected())
            return i;
    }
    return -1;
}

int AbstractDownloadPersistentInfo::largestSelectedFileIndex() const
{
    int best = -1;
    for (int i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        if (!f.isSelected() || f.size == -1)
            continue;
        if (best == -1 || f.size > files[best].size)
            best = i;
    }
    return best;
}

int AbstractDownloadPersistentInfo::selectedFilesCount() const
{
    int n = 0;
    for (const auto& f : files)
        n += f.isSelected() ? 1 : 0;
    return n;
}

bool AbstractDownloadPersistentInfo::hasCreatedSelectedFile() const
{
    for (const auto& f : files) {
        if (f.isSelected() && f.isCreated())
            return true;
    }
    return false;
}

bool AbstractDownloadPersistentInfo::hasCompleteFile() const
{
    if (files.isEmpty())
        return false;
    if (!(flags & FlagPerFileCompletion))
        return true;
    for (const auto& f : files) {
        if (f.isCreated() && f.isComplete())
            return true;
    }
    return false;
}

bool AbstractDownloadPersistentInfo::isFileIncomplete(int fileIndex) const
{
    if (!(flags & FlagPerFileCompletion))
        return false;
    const auto& f = files.at(fileIndex);
    return !f.isCreated() || !f.isComplete();
}

int AbstractDownloadPersistentInfo::titleAndDestinationDiff(const AbstractDownloadPersistentInfo& other) const
{
    int diff = 0;
    if (destination.path != other.destination.path)
        diff |= 0x1;
    if (effectiveTitle() != other.effectiveTitle())
        diff |= 0x2;
    return diff;
}

bool AbstractDownloadPersistentInfo::filesPathsOnDiskDiffer(const AbstractDownloadPersistentInfo& other) const
{
    if (destination.type != DdtFolder || other.destination.type != DdtFolder)
        return false;
    if (destination.path != other.destination.path)
        return true;
    if (files.size() != other.files.size())
        return true;
    for (int i = 0; i < files.size(); ++i) {
        const auto& a = files[i];
        const auto& b = other.files[i];
        if (a.isCreated() != b.isCreated() || a.nameOnDisk() != b.nameOnDisk())
            return true;
    }
    return false;
}

bool AbstractDownloadPersistentInfo::updateFields(const AbstractDownloadPersistentInfo& other, qint64 fieldsMask,
                                                  BitFlagsUpdateMode mode)
{
    if (fieldsMask == AllFields) {
        *this = other;
        return true;
    }

    bool changed = false;
    const bool sameFilesCount = !files.isEmpty() && files.size() == other.files.size();

    if (fieldsMask & Flags) {
        // Clearing or adding bits is judged by the resulting word, not by the
        // argument: equal words still clear (mode 1), and adding present bits
        // changes nothing.
        quint64 updated = flags;
        switch (mode) {
        case BfumSet: updated = other.flags; break;
        case BfumClear: updated = flags & ~other.flags; break;
        case BfumAdd: updated = flags | other.flags; break;
        }
        if (updated != flags) {
            flags = updated;
            changed = true;
        }
    }

    if (fieldsMask & Destination) {
        if (destination.type != other.destination.type || destination.path != other.destination.path) {
            destination.type = other.destination.type;
            destination.path = other.destination.path;
            changed = true;
        }
    }

    if (fieldsMask & LastError) {
        if (lastError->code != other.lastError->code
            || (lastError->code != 0 && lastError->category != other.lastError->category)) {
            lastError = other.lastError;
            lastErrorTime = QDateTime::currentDateTimeUtc();
            changed = true;
        }
    }

    if ((fieldsMask & FilesPriorities) && sameFilesCount) {
        bool prioritiesChanged = false;
        for (int i = 0; i < files.size(); ++i) {
            if (files[i].priority != other.files[i].priority) {
                files[i].priority = other.files[i].priority;
                prioritiesChanged = true;
            }
        }
        if (prioritiesChanged) {
            changed = true;
            if (isFinished()) {
                bool incompleteSelected = false;
                for (const auto& f : files)
                    incompleteSelected = incompleteSelected || (f.isSelected() && !f.isComplete());
                if (incompleteSelected) {
                    flags &= ~quint64(FlagFinished);
                    finishedTime = QDateTime();
                }
            }
        }
    }

    if ((fieldsMask & FilesDetails) && sameFilesCount) {
        for (int i = 0; i < files.size(); ++i) {
            if (!sameDetails(files[i].details, other.files[i].details)) {
                files[i].details = other.files[i].details;
                changed = true;
            }
        }
    }

    if ((fieldsMask & FilesPaths) && sameFilesCount) {
        for (int i = 0; i < files.size(); ++i) {
            auto& f = files[i];
            if (f.path != other.files[i].path && !f.isCreated() && f.tmpPath.isEmpty()) {
                f.path = other.files[i].path;
                changed = true;
            }
        }
    }

    if ((fieldsMask & Priority) && priority != other.priority) {
        priority = other.priority;
        changed = true;
    }

    if (fieldsMask & Source) {
        const auto& s = other.source;
        if (source.url != s.url || source.rarelySet->cookies != s.rarelySet->cookies || source.rarelySet->postData != s.rarelySet->postData
            || source.referer != s.referer || source.webPageUrl != s.webPageUrl) {
            source = s;
            changed = true;
        }
    }

    if ((fieldsMask & SourceUrl) && source.url != other.source.url) {
        source.url = other.source.url;
        changed = true;
    }

    if ((fieldsMask & Mirror) && mode == BfumAdd && other.rarelySet->mirrors.size() == 1) {
        const auto& mirror = other.rarelySet->mirrors.first();
        bool present = false;
        for (const auto& m : rarelySet->mirrors)
            present = present || m.source.url == mirror.source.url;
        if (!present) {
            rarelySet.edit().mirrors.append(mirror);
            changed = true;
        }
    }

    if ((fieldsMask & Title) && title != other.title) {
        title = other.title;
        changed = true;
    }
    if ((fieldsMask & ChildrenDownloadsIds) && rarelySet->childrenDownloadsIds != other.rarelySet->childrenDownloadsIds) {
        rarelySet.edit().childrenDownloadsIds = other.rarelySet->childrenDownloadsIds;
        changed = true;
    }
    if ((fieldsMask & ParentDownloadId) && parentDownloadId != other.parentDownloadId) {
        parentDownloadId = other.parentDownloadId;
        changed = true;
    }
    if ((fieldsMask & ExistingFileReaction) && existingFileReaction != other.existingFileReaction) {
        existingFileReaction = other.existingFileReaction;
        changed = true;
    }
    if ((fieldsMask & Order) && order != other.order) {
        order = other.order;
        changed = true;
    }
    if ((fieldsMask & Uuid) && uuid != other.uuid) {
        uuid = other.uuid;
        changed = true;
    }
    return changed;
}

bool AbstractDownloadPersistentInfo::allCreatedFilesMissing() const
{
    if (destination.type != DdtFolder)
        return false;
    bool anyCreated = false;
    for (int i = 0; i < files.size(); ++i) {
        if (!files.at(i).isCreated())
            continue;
        anyCreated = true;
        if (QFileInfo::exists(filePath(i, false)))
            return false;
    }
    return anyCreated;
}

bool AbstractDownloadPersistentInfo::hasLargeEnoughPreviewableMediaFile(qint64 minimumSize) const
{
    for (const AbstractDownloadFileInfo& file : files) {
        if (file.size >= minimumSize && file.isPreviewableMediaFile())
            return true;
    }
    return false;
}
