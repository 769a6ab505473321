/*
 * Runs a download whose media arrives as one or more child downloads and, when video and audio
 * come separately, merges them into one output file. A fresh start parses the source, queries the
 * sizes of the versions found and turns the selected version into a file entry plus a stored plan.
 * The plan becomes child downloads, and their completion leads either straight to the end or to
 * creating an output file and merging. m_info.resumeData tells how far this got: a plan before
 * children exist, a list of uuids afterwards. setRunning changes the run stage, and stop_ ends a
 * run at once or leaves the ending to the handler of a pending merge or file operation.
 */
#include "abstractmediadownload.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractchilddownloadsmanager.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadresourceversionsquerysizes.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/media/abstractmediadownloadchildrecords.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"

#include <QJsonDocument>
#include <QTextStream>
#include <QThread>
#include <algorithm>

namespace {

using Option = AbstractDownloadOption;
using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

// These strings are keys in resumeData, so changing one makes existing records unreadable. This
// key holds the plan written by buildFiles, and initChildDownloads removes it once the children
// exist.
const QString s_childDownloadsInit = QStringLiteral("childDownloadsInit");
// Holds the uuids of the media children only. Subtitle children appear in childrenDownloadsIds but
// not here, which is how later steps tell the two kinds apart.
const QString s_avDownloadsUuids = QStringLiteral("avDownloadsUuids");
// This key and avDownloadsIds are older forms that upgradeOldInfo converts to the uuid list. The
// rest of the code does not read them.
const QString s_childDownloadsCount = QStringLiteral("childDownloadsCount");
const QString s_avDownloadsIds = QStringLiteral("avDownloadsIds");

constexpr quint64 s_hasPlannedChildren = AbstractDownloadPersistentInfo::FlagHasPlannedChildren;
constexpr quint64 s_endless = AbstractDownloadPersistentInfo::FlagEndlessStream;
using ChildRecords = AbstractMediaDownloadChildRecords;
constexpr int s_subtitleFileType = ChildRecords::SubtitleFileType;

// Picks out the failures that a new parse may cure by supplying new URLs, such as HTTP status 403.
// onChildDownloadsRunning uses the answer to choose between parsing again and giving up.
bool isExpiredLinkError(const AbstractError& e)
{
    return (e.category == "HttpError" && e.code == 403) || (e.category == "QtNetworkError" && e.code == 4);
}

} // namespace

// The factory and the merger are held weakly, so each use has to take a strong reference and cope
// with getting none.
AbstractMediaDownload::AbstractMediaDownload(qint64 id, const QString& moduleUid,
                                             QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                             const QWeakPointer<QtFfmpegAvMerger>& avMerger, QObject* parent)
    : AbstractDownload(id, parent)
    , m_moduleUid(moduleUid)
    , m_downloadsFactory(std::move(downloadsFactory))
    , m_avMerger(avMerger)
{
}

// The size query and the file operations object are created without a QObject parent, so they have
// to be released here.
AbstractMediaDownload::~AbstractMediaDownload()
{
    if (m_querySizes)
        m_querySizes->deleteLater();
    releaseFileOps();
}

// Puts back the fields that every record of this kind must carry, whatever the caller supplied. It
// can run repeatedly on the same record, because it only sets flags and fills in what is empty.
void AbstractMediaDownload::adjustInfo(AbstractDownloadPersistentInfo& info, const QString& moduleUid)
{
    info.moduleUid = moduleUid;
    info.flags |= AbstractDownloadPersistentInfo::FlagSupportsRestart
                | AbstractDownloadPersistentInfo::FlagChildrenAreInternalParts
                | AbstractDownloadPersistentInfo::FlagPerFileCompletion;
    // Options can be changed only until children exist. initChildDownloads sets supportedOptions
    // to 0, and without this condition the next update of the record would switch them on again.
    if (info.rarelySet->childrenDownloadsIds.isEmpty())
        info.supportedOptions |= 0xFF;
    if (info.desc->filesTypes.isEmpty())
        info.desc.edit().filesTypes = {VideoFile, AudioFile};
}

void AbstractMediaDownload::adjustInfo()
{
    adjustInfo(m_info, m_moduleUid);
}

// Does nothing by default. onParseFinished calls it for each parse failure, before the error is
// stored.
void AbstractMediaDownload::reportParseFailed(bool)
{
}

// This getter and the two after it return references, so the default value lives in a
// function-local static that outlasts the call.
AbstractNetworkConsumerSettings AbstractMediaDownload::networkSettings() const
{
    static const AbstractNetworkConsumerSettings settings;
    return settings;
}

NetworkUsageSettings AbstractMediaDownload::networkUsageSettings() const
{
    static const NetworkUsageSettings settings;
    return settings;
}

const QtConnectionsMap& AbstractMediaDownload::connectionsMap() const
{
    static const QtConnectionsMap empty;
    return empty;
}

// Replaces the whole record, then reapplies the module's own fields, since the incoming record may
// lack them. Pending file operations also get the reaction that the new record asks for.
bool AbstractMediaDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    adjustInfo();
    applyFileOpsSettings();
    emit changed(false);
    return true;
}

bool AbstractMediaDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                             BitFlagsUpdateMode mode)
{
    // The result is kept because adjustInfo must run in either case, while the signal and the
    // return value depend on whether the update itself changed something.
    const bool changedAny = m_info.updateFields(info, fields, mode);
    adjustInfo();
    // A new path before children exist counts as a rename: its base name becomes the title, and
    // both the file entry and the plan are rebuilt. The date flag is passed as false because the
    // AddDateToFileName option would otherwise put a date in front of a name that was given in
    // full.
    if (changedAny && (fields & AbstractDownloadPersistentInfo::FilesPaths) && !hasChildren()
        && resourceVersionSelector() && !info.files.isEmpty())
        buildFiles(ChildRecords::baseNameOf(info.files.first().path), false);
    if (!changedAny)
        return false;
    applyFileOpsSettings();
    emit changed(false);
    return true;
}

QSet<AbstractDownloadDestinationType> AbstractMediaDownload::supportedDestinations()
{
    return {DdtFolder};
}

bool AbstractMediaDownload::setWritersThread(QThread* thread)
{
    // Read only by createFileOps, so a change affects the next file operations object and not one
    // that is already working.
    m_writersThread = thread;
    return true;
}

void AbstractMediaDownload::setSettings(const AbstractDownloadSettings& settings)
{
    m_settings = settings;
    applyFileOpsSettings();
}

quint64 AbstractMediaDownload::currentTasks() const
{
    return m_runStage == Finishing ? AdtProduceOutputFile : 0;
}

AbstractDownload::TasksProgress AbstractMediaDownload::tasksProgress()
{
    TasksProgress progress;
    // startMerge sets both numbers to -1, so no progress is shown until the merger reports some. A
    // current value above the total is left out as well.
    if (m_runStage == Finishing && m_mergeCurrent >= 0 && m_mergeCurrent <= m_mergeTotal)
        progress.insert(AdtProduceOutputFile, {m_mergeCurrent, m_mergeTotal});
    return progress;
}

bool AbstractMediaDownload::isQueryingInfo() const
{
    // m_startCommand keeps its value after a run ends, hence the check for running. The comparison
    // needs the query commands to stay below AdcStart in the enum, as do the ones in start.
    return isRunning() && m_startCommand < AdcStart;
}

bool AbstractMediaDownload::isFinalizing() const
{
    return isRunning() && m_finalizeRequested;
}

AbstractDownloadErrorReportData AbstractMediaDownload::errorReportData() const
{
    AbstractDownloadErrorReportData data;
    // Text that is not valid JSON gives a null document here, so the report then carries no parse
    // data.
    if (!m_parseResult.isEmpty())
        data.data = QJsonDocument::fromJson(m_parseResult.toUtf8());
    return data;
}

void AbstractMediaDownload::clearLastError()
{
    // Returning early avoids a changed signal when there is no error to clear.
    if (m_info.lastError->code == 0)
        return;
    m_info.setLastError(AbstractError());
    emit changed(false);
}

void AbstractMediaDownload::logLine(const QString& text) const
{
    OMX_LOG_DEFAULT << logHeader() << text;
}

// The error is stored before the stage changes, so a listener to the running signal already finds
// it in the record.
void AbstractMediaDownload::storeErrorAndStop(const AbstractError& error)
{
    m_info.setLastError(error);
    emit changed(false);
    setRunning(NotRunning);
}

// Gives a null pointer when no manager is set, so callers check the pack and not the manager.
QSharedPointer<AbstractDownloadsPack> AbstractMediaDownload::childrenPack() const
{
    return m_childDownloadsManager ? m_childDownloadsManager->downloads() : QSharedPointer<AbstractDownloadsPack>();
}

// ---- commands and run stages ----

void AbstractMediaDownload::doCommand(AbstractDownloadCommand cmd)
{
    switch (cmd) {
    case AdcQueryInfo:
    case AdcQueryInfo2:
    case AdcStart:
    case AdcRestart:
        if (isRunning())
            return;
        // Has to come before the restart and the start. performRestart drops only the current
        // keys, and checkChildDownloadsCount looks only at the uuid list, so an old key would slip
        // past both.
        upgradeOldInfo();
        if (cmd == AdcRestart)
            performRestart();
        start(cmd);
        return;
    case AdcStop:
        stop(genericErrorFromSource(OMX_SOURCE));
        return;
    case AdcFinalize:
        finalize();
        return;
    default:
        return;
    }
}

// Begins a run and picks its entry point: a query always parses, while a start goes straight to
// the children if they or a plan for them exist. Refused commands return before the stage changes,
// so they emit no running signal.
void AbstractMediaDownload::start(AbstractDownloadCommand cmd)
{
    if (isRunning())
        return;
    // A restart gets past this check because performRestart has emptied the file list by now.
    if (!m_info.files.isEmpty() && m_info.files.first().isComplete()) {
        logLine(QStringLiteral("can't start: file is finished already."));
        return;
    }
    // A query could only choose a version and build a plan, and both are settled once children
    // exist.
    if (cmd < AdcStart && hasChildren()) {
        logLine(QStringLiteral("can't query: have child downloads already."));
        return;
    }
    setRunning(Starting);
    m_startCommand = cmd;
    m_stopError = AbstractError();
    clearLastError();
    setSourceRecognised(this, false);
    // Allows one new parse per run for expired links, and none while finalizing. finalize sets its
    // flag before issuing the start command, so the value is already right here.
    m_reparseAllowed = !m_finalizeRequested;
    if (!checkChildDownloadsCount()) {
        stop(genericError(2, OMX_SOURCE));
        return;
    }
    if (cmd < AdcStart)
        startParse();
    else if (hasChildren() || m_info.resumeData.contains(s_childDownloadsInit))
        continueToStart();
    else
        startParse();
}

// Entry point for stops from outside. The m_stopping guard makes a second request harmless until
// setRunning ends the run, whereas internal failures call stop_ directly and are not held back by
// it.
void AbstractMediaDownload::stop(const AbstractError& error)
{
    if (!isRunning() || m_stopping)
        return;
    m_stopping = true;
    emit stopping();
    stop_(error);
}

// Ends the run with the given error, now or later. Without pending work the error is stored at
// once. With a merge or file operations under way it returns while the run is still active, and
// onMergeFinished or onPerformFileInitializeOpsFinished ends it by calling stop_ again after
// clearing its own pending marker.
void AbstractMediaDownload::stop_(const AbstractError& error)
{
    if (error.code != 0)
        logLine(errorToText(error));
    if (m_runStage == Parsing) {
        abortParse();
        // A size query still under way belongs to the dropped parse.
        if (m_querySizes) {
            m_querySizes->disconnect(this);
            m_querySizes->deleteLater();
            m_querySizes.clear();
        }
    }
    if (m_fileOps || m_mergeId != -1) {
        // Kept for the file operations handler, which checks it before going on to the merge.
        m_stopError = error;
        if (m_mergeId != -1) {
            if (const auto merger = m_avMerger.toStrongRef())
                merger->abort(m_mergeId);
        }
        return;
    }
    storeErrorAndStop(error);
}

// Changes the stage and emits running only when the answer of isRunning changes. Going from
// Starting to ChildDownloadsRunning is logged but not signalled.
void AbstractMediaDownload::setRunning(RunStage stage)
{
    if (stage == m_runStage)
        return;
    const bool wasRunning = isRunning();
    m_runStage = stage;
    logLine(QStringLiteral("run stage: %1").arg(int(stage)));
    if (wasRunning != isRunning()) {
        logLine(QStringLiteral("running: %1").arg(isRunning() ? 1 : 0));
        if (!isRunning()) {
            // Both flags belong to a single run and are reset before the signal, so a listener
            // that starts the download again from its handler does not inherit them.
            m_stopping = false;
            m_finalizeRequested = false;
        }
        emit running(isRunning());
    }
}

// ---- parse and versions ----

void AbstractMediaDownload::onParseFinished(const AbstractError& error, bool reportFlag)
{
    // A parse that ends after a stop has nothing left to report to.
    if (!isRunning())
        return;
    if (error.code != 0) {
        reportParseFailed(reportFlag);
        logLine(QStringLiteral("parse error: ") + errorToText(error));
        storeErrorAndStop(error);
        return;
    }
    // The page or playlist parsed as this module's: a later failure is the build's.
    setSourceRecognised(this, true);
    const auto selector = resourceVersionSelector();
    if (!selector) {
        onParseFinished(genericError(2, OMX_SOURCE), false);
        return;
    }
    // Without a working merger, separate video and audio could not be joined at the end. Such
    // versions are dropped before one can be selected, and having none left is an error.
    const auto merger = m_avMerger.toStrongRef();
    if (!merger || !merger->isSupported(true)) {
        selector->removeDashVersions();
        if (selector->resourceVersions().isEmpty()) {
            onParseFinished(genericError(6, OMX_SOURCE), false);
            return;
        }
    }
    selector->sort(true);
    // Several parses may use the same selector object. Without the unique connection, each one
    // would add another call of the slot per selection change.
    connect(selector.data(), &AbstractDownloadResourceVersionSelector::selectedVersionChanged, this,
            &AbstractMediaDownload::onResourceSelectedVersionChanged, Qt::UniqueConnection);
    logLine(QStringLiteral("querying resources sizes..."));
    auto* query = trackQObject(new AbstractDownloadResourceVersionsQuerySizes(selector, m_downloadsFactory, nullptr));
    // An earlier query may still be alive. Once m_querySizes points to the new one, a late answer
    // from the old one fails the sender check in onRvQuerySizesFinished.
    if (m_querySizes)
        m_querySizes->deleteLater();
    m_querySizes = query;
    connect(query, &AbstractDownloadResourceVersionsQuerySizes::finished, this,
            &AbstractMediaDownload::onRvQuerySizesFinished);
    query->query();
}

// Decides what follows a parse. With children present, the fresh links are handed to them;
// otherwise a version is chosen and a plan built. The query's error is ignored, because a version
// of unknown size can still be downloaded.
void AbstractMediaDownload::onRvQuerySizesFinished(AbstractError)
{
    // The answer of a query whose parse was dropped by a stop changes nothing.
    if (sender() != m_querySizes || m_runStage != Parsing)
        return;
    logLine(QStringLiteral("querying resources sizes finished"));
    const auto selector = resourceVersionSelector();
    if (!selector || selector->resourceVersions().isEmpty()) {
        logLine(QStringLiteral("no resource versions found"));
        onParseFinished(AbstractError(4, "AbstractDownloadError", OMX_SOURCE), true);
        return;
    }
    // This happens when a run parsed again because the links of its children had expired. The
    // version is fixed by then, so the new result is matched to the children and no default is
    // chosen.
    if (hasChildren()) {
        const AbstractError error = reapplyParseResultToChildDownloads();
        if (error.code != 0) {
            storeErrorAndStop(error);
            return;
        }
        continueToStart();
        return;
    }
    chooseDefaultResourceVersion();
    // A selector that kept its selection does not announce it again.
    if (!m_info.resumeData.contains(s_childDownloadsInit))
        onResourceSelectedVersionChanged();
    // A start or restart carries on to the children. A plain query ends here and leaves the file
    // entry and the plan in the record for a later start.
    if (m_startCommand > AdcQueryInfo2)
        continueToStart();
    else
        setRunning(NotRunning);
}

void AbstractMediaDownload::onResourceSelectedVersionChanged()
{
    // The options are brought up to date first because buildFiles reads them. None of the keys set
    // there is one that makes setOption call buildFiles, so the files are built once.
    reflectResourceSelectedVersionInOptions();
    buildFiles(QVariant(), QVariant());
}

// Copies the traits of the selected version into the preference options. An index outside the list
// means that nothing is selected, and the options then stay as they are.
void AbstractMediaDownload::reflectResourceSelectedVersionInOptions()
{
    const auto selector = resourceVersionSelector();
    if (!selector)
        return;
    const auto versions = selector->resourceVersions();
    const int index = selector->selectedVersion();
    if (index < 0 || index >= versions.size())
        return;
    const auto& details = versions.at(index).file.details.get();
    setOption(Option::PreferredFileType, details.type);
    setOption(Option::PreferredVideoHeight, details.height);
    setOption(Option::PreferredFileFormat, details.format);
    // A version without a language leaves the previously stored preference in place.
    if (!details.language.isEmpty())
        setOption(Option::PreferredLanguageCode, details.language);
}

// Writes the file entry and the matching plan for the selected version, replacing earlier ones. An
// invalid QVariant means that the value comes from the options, while a valid one overrides them.
// Does nothing once children exist, since their files are already decided.
void AbstractMediaDownload::buildFiles(const QVariant& title, const QVariant& addDate)
{
    if (hasChildren())
        return;
    const auto selector = resourceVersionSelector();
    if (!selector)
        return;
    const auto versions = selector->resourceVersions();
    const int index = selector->selectedVersion();
    if (index < 0 || index >= versions.size())
        return;
    const auto options = allOptions();
    QString titleText;
    if (title.isValid())
        titleText = title.toString();
    else if (options.contains(Option::PreferredTitle))
        titleText = options.value(Option::PreferredTitle).toString();
    bool dateFlag = false;
    if (addDate.isValid())
        dateFlag = addDate.toBool();
    else if (options.contains(Option::AddDateToFileName))
        dateFlag = options.value(Option::AddDateToFileName).toBool();
    const QDate date = selector->date().date();
    // Titles and parser names become plain file names: no folders, no reserved characters.
    titleText = sanitizeFileName(titleText, true, QStringLiteral("_"));

    // The order matters: the parser's name is cleaned, then replaced by the title with its
    // extension kept, and the date goes in front last. Adding the date before the rename would
    // lose it.
    auto treat = [&](AbstractDownloadFileDescription description) {
        description.path = sanitizeFileName(description.path, true, QStringLiteral("_"));
        if (!titleText.isEmpty())
            description.renameKeepingExtension(titleText);
        if (dateFlag && date.isValid())
            description.prefixDate(date);
        return description;
    };

    const CompositeVersion& v = versions.at(index);
    AbstractDownloadFileInfo file;
    static_cast<AbstractDownloadFileDescription&>(file) = treat(v.file);

    // A version without parts is treated as its own single part, so the plan has at least one
    // entry.
    const QList<Version> parts = v.parts.isEmpty() ? QList<Version>{v} : v.parts;
    QVariantList plan;
    qint64 sum = 0;
    bool sizesKnown = true;
    // Each entry is a plain variant hash, so it can be kept in resumeData until a later start.
    // initChildDownloads passes it to planChild and reads initData from it, so the key names must
    // agree on both sides.
    for (const Version& part : parts) {
        QVariantHash entry;
        entry.insert(QStringLiteral("source"), part.source.toVariantHash());
        entry.insert(QStringLiteral("file"), ChildRecords::fileDescriptionToHash(treat(part.file)));
        entry.insert(QStringLiteral("protocol"), part.protocol);
        entry.insert(QStringLiteral("initData"), part.initData);
        plan.append(entry);
        // A size of -1 means unknown, and one such part makes the total unusable. Parts of 700 and
        // 50 bytes give a file size of 750, while 700 and -1 leave the sum unused.
        if (part.file.size == -1)
            sizesKnown = false;
        else
            sum += part.file.size;
    }
    if (sizesKnown)
        file.size = sum;
    m_info.files = {file};
    m_info.allFilesType = file.details->type;
    m_info.resumeData.insert(s_childDownloadsInit, plan);
    emit changed(false);
}

void AbstractMediaDownload::setOption(quint64 key, const QVariant& value)
{
    AbstractDownload::setOption(key, value);
    // Only the title and the date option affect file names, so only they cause a rebuild. With no
    // files yet there is nothing to rename, and buildFiles will read the options later.
    if ((key == Option::AddDateToFileName || key == Option::PreferredTitle) && !hasChildren() && !m_info.files.isEmpty())
        buildFiles(QVariant(), QVariant());
}

// ---- child downloads ----

void AbstractMediaDownload::setChildDownloadsManager(const QSharedPointer<AbstractChildDownloadsManager>& manager)
{
    // The old pack may outlive the change of manager, and its signals must no longer reach this
    // download.
    if (m_connectedPack)
        m_connectedPack->disconnect(this);
    m_childDownloadsManager = manager;
    if (!manager)
        return;
    const auto pack = manager->downloads();
    m_connectedPack = pack.data();
    if (pack) {
        // The pack is itself an AbstractDownload, so its signals stand for the children as a
        // group.
        connect(pack.data(), &AbstractDownload::changed, this, &AbstractMediaDownload::onChildDownloadsChanged);
        connect(pack.data(), &AbstractDownload::running, this, &AbstractMediaDownload::onChildDownloadsRunning);
    }
}

// Brings the children into place and moves to the stage that waits for them. Reached directly from
// start when children or a plan exist, and otherwise after the size query.
void AbstractMediaDownload::continueToStart()
{
    setRunning(Starting);
    const AbstractError error = prepareChildDownloads();
    if (error.code != 0) {
        logLine(errorToText(error));
        storeErrorAndStop(error);
        return;
    }
    const auto pack = childrenPack();
    // If all children are finished already, checkIfChildDownloadsFinished completes the run or
    // begins the merge and returns true. The stage must not be set in that case, as it would
    // overwrite Finishing or NotRunning.
    if ((pack && pack->isRunning()) || !checkIfChildDownloadsFinished())
        setRunning(ChildDownloadsRunning);
}

// Makes sure that the children exist, either by readying the recorded ones or by creating them
// from the plan.
AbstractError AbstractMediaDownload::prepareChildDownloads()
{
    if (!m_childDownloadsManager)
        return genericError(2, OMX_SOURCE, "no child downloads manager");
    if (hasChildren()) {
        if (!checkChildDownloadsCount())
            return genericError(2, OMX_SOURCE);
        // An error left from an earlier run would otherwise still be there when
        // onChildDownloadsRunning asks the pack for its last error, and could end the new run.
        m_childDownloadsManager->clearDownloadsErrors();
        m_childDownloadsManager->animateDownloads(m_info.rarelySet->childrenDownloadsIds);
    } else {
        const AbstractError error = initChildDownloads();
        if (error.code != 0)
            return error;
    }
    const auto pack = childrenPack();
    // Compares the lists as they are, so the manager has to hold exactly the recorded children in
    // the same order.
    if (!pack || pack->downloadsIds() != m_info.rarelySet->childrenDownloadsIds)
        return genericError(2, OMX_SOURCE);
    return {};
}

// Turns the stored plan into child downloads and then switches the record from plan to uuid list.
// If a media child fails, the ones already added are removed and the plan stays, so a later start
// can try again.
AbstractError AbstractMediaDownload::initChildDownloads()
{
    if (hasChildren())
        return genericError(2, OMX_SOURCE);
    if (!m_downloadsFactory.toStrongRef())
        return genericError(2, OMX_SOURCE);
    const QVariantList plan = m_info.resumeData.value(s_childDownloadsInit).toList();
    if (plan.isEmpty())
        return genericError(2, OMX_SOURCE);

    logLine(QStringLiteral("Initializing child downloads"));
    const bool splitParts = plan.size() >= 2;
    // Overwrite wins if either the record or the settings ask for it. In all other cases,
    // including an unspecified reaction, the children get rename.
    const int reaction = (m_info.existingFileReaction == DefrOverwrite || m_settings.existingFileReaction == DefrOverwrite)
                           ? DefrOverwrite
                           : DefrRename;
    QVariantList avUuids;
    AbstractError error;
    for (const QVariant& item : plan) {
        const QVariantHash entry = item.toHash();
        const AbstractDownloadPersistentInfo child =
            ChildRecords::planChild(entry, m_info, id(), reaction, splitParts);
        error = addChildDownload(child, entry.value(QStringLiteral("initData")));
        if (error.code != 0)
            break;
        avUuids.append(QVariant::fromValue(child.uuid));
    }
    if (error.code != 0) {
        m_childDownloadsManager->removeDownloads(m_info.rarelySet->childrenDownloadsIds, false, QStringLiteral(OMX_SOURCE));
        m_info.rarelySet.edit().childrenDownloadsIds.clear();
        return error;
    }
    // Must come before clearAllOptions, because the wanted subtitle languages are read from the
    // options.
    addSubtitleDownloads();

    // From here on the uuid list marks the record as having children. The options are backed up
    // before being cleared, so that performRestart can bring them back.
    m_info.resumeData.remove(s_childDownloadsInit);
    m_info.resumeData.insert(s_avDownloadsUuids, avUuids);
    m_info.supportedOptions = 0;
    backupOptions();
    clearAllOptions();
    m_info.flags |= s_hasPlannedChildren;
    emit changed(true);
    return {};
}

// Adds one child for each requested language that has a suitable subtitle. A language without a
// match is skipped and the result of adding is ignored, so missing subtitles do not fail the media
// download.
void AbstractMediaDownload::addSubtitleDownloads()
{
    const auto options = allOptions();
    if (!options.value(Option::DownloadSubtitles).toBool() || !options.contains(Option::PreferredSubtitlesLanguagesCodes))
        return;
    const QStringList codes = options.value(Option::PreferredSubtitlesLanguagesCodes).toStringList();
    for (const QString& code : codes) {
        const AbstractDownloadSubtitleInfo* chosen = ChildRecords::chooseSubtitle(m_info.rarelySet->subtitles, code);
        if (!chosen || !ChildRecords::isAllowedSubtitleUrl(chosen->protocol, chosen->url))
            continue;
        const auto child = ChildRecords::subtitleChild(*chosen, code, m_info, id());
        addChildDownload(child, QVariant());
    }
}

// Creates a download from the record and hands its ownership to the manager. The id goes into
// childrenDownloadsIds only after the manager has accepted it, so a failed attempt leaves no trace
// in the list.
AbstractError AbstractMediaDownload::addChildDownload(const AbstractDownloadPersistentInfo& record, const QVariant& initData)
{
    if (record.moduleUid.isEmpty())
        return genericError(2, OMX_SOURCE);
    const auto factory = m_downloadsFactory.toStrongRef();
    if (!factory)
        return genericError(2, OMX_SOURCE);
    AbstractError error;
    std::unique_ptr<AbstractDownload> d = factory->createDownload(false, record, &error, record.moduleUid, -1, nullptr);
    if (!d)
        return error;
    if (initData.isValid() && !initData.isNull())
        OMX_ASSERT(d->setInitData(initData));
    // Read before the move, since the pointer is empty afterwards.
    const qint64 childId = d->id();
    if (!m_childDownloadsManager->addDownload(std::move(d)))
        return genericError(2, OMX_SOURCE);
    m_info.rarelySet.edit().childrenDownloadsIds.append(childId);
    logLine(QStringLiteral("Added a child download #%1, moduleUid: %2, URL: %3")
                .arg(childId)
                .arg(record.moduleUid, ChildRecords::urlForLog(record.source.url)));
    return {};
}

// Resolves the stored uuids to the manager's current ids, in stored order. A missing key gives an
// empty list with ok true. A uuid without a download sets ok to false but is otherwise skipped, so
// callers that need the full set must check ok.
QList<qint64> AbstractMediaDownload::avDownloadsIds(bool* ok)
{
    if (ok)
        *ok = true;
    QList<qint64> ids;
    if (!m_info.resumeData.contains(s_avDownloadsUuids))
        return ids;
    for (const QVariant& v : m_info.resumeData.value(s_avDownloadsUuids).toList()) {
        const qint64 childId = m_childDownloadsManager ? m_childDownloadsManager->downloadId(v.toUuid()) : -1;
        if (childId == -1) {
            if (ok)
                *ok = false;
            continue;
        }
        ids.append(childId);
    }
    return ids;
}

// Checks that each media child still exists and is listed among the children. Before children have
// been created there is nothing to check, and it returns true.
bool AbstractMediaDownload::checkChildDownloadsCount()
{
    if (!m_info.resumeData.contains(s_avDownloadsUuids))
        return true;
    bool ok = true;
    QList<qint64> ids = avDownloadsIds(&ok);
    if (ok) {
        // std::includes needs both ranges sorted, so copies are sorted and the stored order stays
        // untouched. Media ids 7 and 5 against children 5, 7 and 9 pass, while 5 and 8 fail.
        std::sort(ids.begin(), ids.end());
        QList<qint64> children = m_info.rarelySet->childrenDownloadsIds;
        std::sort(children.begin(), children.end());
        ok = std::includes(children.begin(), children.end(), ids.begin(), ids.end());
    }
    if (!ok)
        logLine(QStringLiteral("WARNING: missing audio video downloads"));
    return ok;
}

// Mirrors the endless stream flag of the children: one child that has it is enough. The signal is
// sent only when the parent's flag really changes.
void AbstractMediaDownload::onChildDownloadsChanged(bool)
{
    const auto pack = childrenPack();
    if (!pack)
        return;
    bool endless = false;
    for (const auto& d : pack->downloads()) {
        if (d->info().flags & s_endless) {
            endless = true;
            break;
        }
    }
    if (endless == bool(m_info.flags & s_endless))
        return;
    if (endless)
        m_info.flags |= s_endless;
    else
        m_info.flags &= ~s_endless;
    emit changed(false);
}

void AbstractMediaDownload::onChildDownloadsRunning(bool isRunning)
{
    // Only the moment when the pack stops running matters here. The finish check comes last
    // because it acts as well as answers: true means that it has already completed, merged or
    // failed the run.
    if (m_runStage != ChildDownloadsRunning || isRunning || checkIfChildDownloadsFinished())
        return;
    const auto pack = childrenPack();
    if (!pack)
        return;
    const AbstractError error = pack->lastError();
    // A pack that stops without an error leaves the stage alone, so the parent keeps waiting for
    // its children.
    if (error.code == 0)
        return;
    // The error counts only when each child has either finished or failed. If one failed and
    // another has no result yet, the parent waits for the second.
    for (qint64 childId : m_info.rarelySet->childrenDownloadsIds) {
        const auto d = pack->download(childId);
        if (!d || (!d->info().isFinished() && d->info().lastError->code == 0))
            return;
    }
    // The permission is used up first, so links that expire again in the same run end it with the
    // error instead of parsing in a loop.
    if (isExpiredLinkError(error) && m_reparseAllowed) {
        m_reparseAllowed = false;
        startParse();
        return;
    }
    logLine(QStringLiteral("child download(s) failed with error: ") + errorToText(error));
    storeErrorAndStop(error);
}

AbstractError AbstractMediaDownload::reapplyParseResultToChildDownloads()
{
    // Children may have been let go by the engine, and the lookups that follow need them in the
    // pack.
    m_childDownloadsManager->animateDownloads(m_info.rarelySet->childrenDownloadsIds);
    const AbstractError error = reapplyParseResultToChildAvDownloads();
    if (error.code != 0)
        return error;
    reapplyParseResultToChildSubtitlesDownloads();
    return {};
}

// Finds the version in the new parse that the media children were made from and gives each child
// its new source. The caller must have checked that the selector exists.
AbstractError AbstractMediaDownload::reapplyParseResultToChildAvDownloads()
{
    bool ok = true;
    const QList<qint64> avIds = avDownloadsIds(&ok);
    if (!ok)
        return genericError(1, OMX_SOURCE);
    const auto pack = childrenPack();
    const auto versions = resourceVersionSelector()->resourceVersions();
    const AbstractFileDetails parentDetails = m_info.files.isEmpty() ? AbstractFileDetails() : m_info.files.first().details.get();

    // These pointers refer to elements of the local versions list, so they are valid only as long
    // as it is neither changed nor destroyed.
    const Version* matched = nullptr;
    QList<const Version*> found;
    // The first pass wants exact dimensions, the second accepts one that differs. For a 1920x1080
    // file, 1920x1072 can match only in the second pass and 1280x720 in neither. Going through all
    // versions strictly first lets an exact match late in the list win over a near one at its
    // start.
    for (int pass = 0; pass < 2 && !matched; ++pass) {
        const bool tolerate = pass == 1;
        for (const CompositeVersion& v : versions) {
            if (!isSameFileType(parentDetails, v.file.details, tolerate))
                continue;
            // Taken for versions made of parts and whenever there is not exactly one media child.
            // The counts must agree, so a version without parts is skipped when two children
            // exist.
            if (!v.parts.isEmpty() || avIds.size() != 1) {
                if (v.parts.size() != avIds.size())
                    continue;
                found.clear();
                // Marks parts already given to a child, so that two children with equal traits
                // cannot claim the same one.
                QList<bool> taken(v.parts.size(), false);
                for (qint64 childId : avIds) {
                    const auto child = pack ? pack->download(childId) : QSharedPointer<AbstractDownload>();
                    if (!child) {
                        logLine(QStringLiteral("failed to reapplyParseResultToChildDownloads: could not find child download"));
                        return genericError(2, OMX_SOURCE);
                    }
                    // A part fits a child when its protocol maps to the child's module, the file
                    // traits agree and the sizes are equal. The equal size is what ties a partly
                    // downloaded file to the new link.
                    const auto& ci = child->info();
                    const AbstractDownloadFileInfo childFile = ci.files.value(0);
                    for (int p = 0; p < v.parts.size(); ++p) {
                        const Version& part = v.parts.at(p);
                        if (taken.at(p) || ci.moduleUid.isEmpty()
                            || ci.moduleUid != ChildRecords::moduleUidOfProtocol(part.protocol)
                            || !isSameFileType(childFile.details, part.file.details, false)
                            || part.file.size != childFile.size)
                            continue;
                        taken[p] = true;
                        found.append(&part);
                        break;
                    }
                }
                // Parts are added in the order of avIds, so found.at(i) belongs to avIds.at(i),
                // and the update loop below relies on this. An incomplete match is thrown away
                // before the next version is tried.
                if (found.size() == avIds.size()) {
                    matched = &v;
                    break;
                }
                found.clear();
            } else {
                // A single child and a version without parts: the traits were compared above, so
                // module and size are enough here.
                const auto child = pack ? pack->download(avIds.first()) : QSharedPointer<AbstractDownload>();
                if (!child) {
                    logLine(QStringLiteral("failed to reapplyParseResultToChildDownloads: could not find child download"));
                    return genericError(2, OMX_SOURCE);
                }
                const auto& ci = child->info();
                if (!ci.moduleUid.isEmpty() && ci.moduleUid == ChildRecords::moduleUidOfProtocol(v.protocol)
                    && ci.files.value(0).size == v.file.size) {
                    matched = &v;
                    found = {&v};
                    break;
                }
            }
        }
    }
    if (!matched) {
        logLine(QStringLiteral("failed to reapplyParseResultToChildDownloads: could not find the same resource"));
        // Hands back the error that made the children stop, so the user sees that cause and not
        // the failed matching.
        return pack ? pack->lastError() : AbstractError();
    }
    for (int i = 0; i < avIds.size(); ++i) {
        const Version* s = found.at(i);
        if (const auto changer = m_childDownloadsManager->downloadInfoChanger(avIds.at(i))) {
            // Only the Source field is passed on, so the otherwise empty update leaves the child's
            // files and progress alone.
            AbstractDownloadPersistentInfo update;
            update.source = s->source;
            changer->updateWith(update, AbstractDownloadPersistentInfo::Source, BfumSet);
        }
        if (!s->initData.isNull()) {
            m_childDownloadsManager->animateDownloads({avIds.at(i)});
            if (const auto child = pack ? pack->download(avIds.at(i)) : QSharedPointer<AbstractDownload>())
                child->setInitData(s->initData);
        }
    }
    return {};
}

// Gives subtitle children their new URLs, found by language and format. A child without a match
// keeps its old source, and nothing is reported as an error.
void AbstractMediaDownload::reapplyParseResultToChildSubtitlesDownloads()
{
    const auto pack = childrenPack();
    if (!pack)
        return;
    for (qint64 childId : m_info.rarelySet->childrenDownloadsIds) {
        const auto child = pack->download(childId);
        if (!child)
            continue;
        const auto& ci = child->info();
        if (ci.files.size() != 1)
            continue;
        const auto& details = ci.files.first().details.get();
        if (details.type != s_subtitleFileType || details.language.isEmpty() || details.format.isEmpty())
            continue;
        for (const auto& entry : m_info.rarelySet->subtitles) {
            if (entry.ext != details.format || entry.languageCode != details.language)
                continue;
            if (const auto changer = m_childDownloadsManager->downloadInfoChanger(childId)) {
                AbstractDownloadPersistentInfo update;
                // Starts from the child's present source so that only the URL changes and its
                // other fields survive the update. The first matching entry is used.
                update.source = ci.source;
                update.source.url = entry.url;
                changer->updateWith(update, AbstractDownloadPersistentInfo::Source, BfumSet);
            }
            break;
        }
    }
}

// Compares the traits that identify a file across two parses. Text is compared without regard to
// case, so MP4 equals mp4.
bool AbstractMediaDownload::isSameFileType(const AbstractFileDetails& a, const AbstractFileDetails& b,
                                           bool tolerateOneDimension)
{
    auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    if (a.type != b.type || !same(a.format, b.format) || !same(a.language, b.language))
        return false;
    // The content type is consulted only when the type or the format says too little to tell two
    // files apart.
    if ((a.type == UnknownFile || a.format.isEmpty()) && !same(a.contentType, b.contentType))
        return false;
    if (a.type == VideoFile) {
        // Counts how many of the two dimensions differ: 1920x1080 against 1920x1072 gives 1,
        // against 1280x720 gives 2. Even the tolerant mode then asks for equal bitrate and frame
        // rate.
        const int differences = (a.width != b.width ? 1 : 0) + (a.height != b.height ? 1 : 0);
        if (differences != 0 && !(tolerateOneDimension && differences == 1))
            return false;
        return a.bitrate == b.bitrate && a.fps == b.fps;
    }
    if (a.type == AudioFile)
        return a.bitrate == b.bitrate;
    return true;
}

// Asks endless children to wrap up, so that the parent can complete with what they have. Children
// without the endless flag are left to finish normally. Further calls are ignored until the flag
// is reset at the end of the run.
void AbstractMediaDownload::finalize()
{
    if (m_finalizeRequested)
        return;
    logLine(QStringLiteral("finalizing..."));
    m_finalizeRequested = true;
    if (hasChildren() && m_childDownloadsManager) {
        m_childDownloadsManager->animateDownloads(m_info.rarelySet->childrenDownloadsIds);
        if (const auto pack = childrenPack()) {
            for (const auto& d : pack->downloads()) {
                if ((d->info().flags & s_endless) && !d->isFinalizing())
                    d->doCommand(AdcFinalize);
            }
        }
    }
    // A stopped download is started so that its children are checked and the result is produced.
    // The flag set above keeps this run from parsing again because of expired links.
    if (!isRunning())
        doCommand(AdcStart);
}

// Returns the record to the state before its first parse. With the children, the files and both
// resume keys gone, the start that follows has to parse again.
void AbstractMediaDownload::performRestart()
{
    signalPerformingFilesOperations(true);
    m_info.setFinished(false, true);
    m_info.flags &= ~s_hasPlannedChildren;
    m_info.files.clear();
    // Empties the list before the manager removes the children, so code that runs during the
    // removal no longer finds them in this record.
    const QList<qint64> ids = std::exchange(m_info.rarelySet.edit().childrenDownloadsIds, {});
    m_info.resumeData.remove(s_avDownloadsUuids);
    m_info.resumeData.remove(s_childDownloadsInit);
    if (m_childDownloadsManager)
        m_childDownloadsManager->removeDownloads(ids, true, QStringLiteral("restart"));
    // Brings back the options that initChildDownloads backed up and cleared, so the new plan
    // follows the same preferences.
    restoreOptions(true);
    signalPerformingFilesOperations(false);
    emit changed(true);
}

// Converts the two older record forms to the uuid list. Without a manager the uuids cannot be
// looked up, so the old keys stay for a later call.
void AbstractMediaDownload::upgradeOldInfo()
{
    if (!m_childDownloadsManager)
        return;
    auto& resume = m_info.resumeData;
    // An unknown child gets a fresh uuid that matches no download. The gap then shows up as a
    // missing child in checkChildDownloadsCount instead of as a shorter list.
    auto uuidOf = [&](qint64 childId) {
        const QUuid uuid = m_childDownloadsManager->downloadUuid(childId);
        return uuid.isNull() ? QUuid::createUuid() : uuid;
    };
    if (resume.contains(s_childDownloadsCount)) {
        const int count = resume.take(s_childDownloadsCount).toInt();
        QVariantList uuids;
        for (qint64 childId : m_info.rarelySet->childrenDownloadsIds)
            uuids.append(QVariant::fromValue(uuidOf(childId)));
        // Fills up to the recorded count. A count of 2 with one child left gives one invented and
        // one real uuid, so the start reports missing downloads and does not treat the rest as
        // complete.
        while (uuids.size() < count)
            uuids.prepend(QVariant::fromValue(QUuid::createUuid()));
        resume.insert(s_avDownloadsUuids, uuids);
    } else if (resume.contains(s_avDownloadsIds)) {
        QVariantList uuids;
        for (const QVariant& v : resume.take(s_avDownloadsIds).toList())
            uuids.append(QVariant::fromValue(uuidOf(v.toLongLong())));
        resume.insert(s_avDownloadsUuids, uuids);
    }
}

// ---- completion ----

bool AbstractMediaDownload::checkIfChildDownloadsFinished()
{
    const auto pack = childrenPack();
    if (!pack)
        return false;
    for (qint64 childId : m_info.rarelySet->childrenDownloadsIds) {
        const auto d = pack->download(childId);
        if (!d || d->isRunning() || !d->info().isFinished())
            return false;
    }
    bool ok = true;
    const QList<qint64> avIds = avDownloadsIds(&ok);
    if (!ok) {
        stop_(genericError(2, OMX_SOURCE));
        return true;
    }
    // One media child needs no merge, so its files become the parent's own, together with those of
    // any subtitle children. Media children are added before subtitles, which puts the media file
    // first.
    if (avIds.size() == 1) {
        m_info.files.clear();
        for (qint64 childId : m_info.rarelySet->childrenDownloadsIds)
            m_info.files.append(pack->download(childId)->info().files);
        m_info.flags &= ~s_hasPlannedChildren;
        if (m_info.files.size() > 1) {
            m_info.title = ChildRecords::baseNameOf(m_info.files.first().path);
            m_info.launchableFileIndex = 0;
        }
        // The children's files were copied into the parent's list above and must be read before
        // this call. The second argument is false here, whereas onMergeFinished passes true for
        // the parts it has merged.
        m_childDownloadsManager->removeDownloads(m_info.rarelySet->childrenDownloadsIds, false, QStringLiteral(OMX_SOURCE));
        m_info.rarelySet.edit().childrenDownloadsIds.clear();
        m_info.resumeData.remove(s_avDownloadsUuids);
        m_info.setFinished(true, true);
        logLine(QStringLiteral("finished (" OMX_SOURCE ")"));
        emit changed(true);
        setRunning(NotRunning);
        return true;
    }
    // Several media children need an output file to merge into. If an earlier run already created
    // it, the merge starts at once; otherwise the file operations come first and their handler
    // starts the merge.
    if (m_info.files.size() == 1) {
        setRunning(Finishing);
        if (m_info.files.first().isCreated()) {
            startMerge();
            return true;
        }
        const auto ops = AbstractDownloadFileOps::calcFilesInitOps(m_settings, m_info, false);
        // The file is not created yet, so an empty list means that there would be nothing to merge
        // into.
        if (ops.isEmpty()) {
            stop_(genericError(2, OMX_SOURCE));
            return true;
        }
        createFileOps();
        signalPerformingFilesOperations(true);
        m_fileOps->performInitializeOps(m_info.destination.path, ops);
        return true;
    }
    stop_(genericError(2, OMX_SOURCE));
    return true;
}

// Joins exactly two media children, one video and one audio, into the first file of this record.
// Each missing piece ends the run through stop_ before the merger is called.
void AbstractMediaDownload::startMerge()
{
    logLine(QStringLiteral("merging..."));
    const auto merger = m_avMerger.toStrongRef();
    if (!merger) {
        logLine(QStringLiteral("merge failed: no avMerger"));
        stop_(genericError(2, OMX_SOURCE));
        return;
    }
    bool ok = true;
    const QList<qint64> avIds = avDownloadsIds(&ok);
    if (!ok || avIds.size() != 2) {
        logLine(QStringLiteral("merge failed: missing downloads"));
        stop_(genericError(2, OMX_SOURCE));
        return;
    }
    const auto pack = childrenPack();
    QString videoFile;
    QString audioFile;
    for (qint64 childId : avIds) {
        const auto d = pack ? pack->download(childId) : QSharedPointer<AbstractDownload>();
        if (!d || d->info().files.isEmpty()) {
            logLine(QStringLiteral("merge failed: missing download"));
            stop_(genericError(2, OMX_SOURCE));
            return;
        }
        const QString path = d->info().filePath(0, false);
        // Anything that is not video counts as audio. Two video children would leave audioFile
        // empty and are caught by the check below.
        if (d->info().files.first().details->type == VideoFile)
            videoFile = path;
        else
            audioFile = path;
    }
    if (videoFile.isEmpty() || audioFile.isEmpty()) {
        logLine(QStringLiteral("merge failed: unexpected error"));
        stop_(genericError(2, OMX_SOURCE));
        return;
    }
    // The id lets the handlers ignore signals about other merges, and -1 stands for no merge. It
    // is set before merge is called so that even an early signal is recognised.
    m_mergeId = merger->nextId();
    m_mergeTotal = -1;
    m_mergeCurrent = -1;
    // This connection is not removed when a merge ends, so a second merge would report twice
    // without the unique flag.
    connect(merger.data(), &QtFfmpegAvMerger::progress, this, &AbstractMediaDownload::onMergeProgress,
            Qt::UniqueConnection);
    connect(merger.data(), &QtFfmpegAvMerger::finished, this, &AbstractMediaDownload::onMergeFinished,
            Qt::UniqueConnection);
    merger->merge(m_mergeId, videoFile, audioFile, m_info.filePath(0, false), m_info.files.first().details->format);
}

void AbstractMediaDownload::onMergeProgress(int id, int current, int total)
{
    if (id != m_mergeId)
        return;
    // The numbers are only stored here, and tasksProgress reads them on request.
    m_mergeCurrent = current;
    m_mergeTotal = total;
}

// Completes the record after a merge: the output file gets its size, the files of the other
// children are taken over and all children are removed. Any remaining file operations then run
// before the download is marked finished.
void AbstractMediaDownload::onMergeFinished(int id, AbstractError error, qlonglong fileSize)
{
    if (id != m_mergeId || m_mergeId == -1)
        return;
    if (const auto merger = m_avMerger.toStrongRef())
        disconnect(merger.data(), &QtFfmpegAvMerger::finished, this, &AbstractMediaDownload::onMergeFinished);
    // Must be cleared before stop_ is called. With the id still set, stop_ would take the merge
    // for a running one, abort it and wait for an answer that has already come.
    m_mergeId = -1;
    if (error.code != 0) {
        logLine(QStringLiteral("merge failed"));
        stop_(error);
        return;
    }
    logLine(QStringLiteral("merge finished"));
    // This reference points into m_info.files, which grows further down, so it must not be used
    // after files are appended.
    auto& output = m_info.files.first();
    output.size = fileSize;
    // Records the output as one complete section: a size of 750 gives 0, 750, 750.
    output.sections.append({0, fileSize, fileSize});

    bool ok = true;
    const QList<qint64> avIds = avDownloadsIds(&ok);
    QList<qint64> otherIds;
    // Collects the children that took no part in the merge, such as subtitles. This has to happen
    // while the uuid list still exists, because avDownloadsIds returns nothing without it.
    for (qint64 childId : m_info.rarelySet->childrenDownloadsIds) {
        if (!avIds.contains(childId))
            otherIds.append(childId);
    }
    if (!otherIds.isEmpty()) {
        // The engine may have let finished children go meanwhile.
        m_childDownloadsManager->animateDownloads(otherIds);
        const auto pack = childrenPack();
        for (qint64 childId : otherIds) {
            if (const auto d = pack ? pack->download(childId) : QSharedPointer<AbstractDownload>())
                m_info.files.append(d->info().files);
        }
    }
    if (m_info.files.size() > 1) {
        m_info.title = ChildRecords::baseNameOf(m_info.files.first().path);
        m_info.launchableFileIndex = 0;
    }
    m_info.flags &= ~s_hasPlannedChildren;
    m_childDownloadsManager->removeDownloads(avIds, true, QStringLiteral(OMX_SOURCE));
    if (!otherIds.isEmpty())
        m_childDownloadsManager->removeDownloads(otherIds, false, QStringLiteral(OMX_SOURCE));
    m_info.rarelySet.edit().childrenDownloadsIds.clear();
    m_info.resumeData.remove(s_avDownloadsUuids);
    emit changed(true);

    // The handler tells this second round from the first by the type of the first operation:
    // Create leads to a merge, anything else to the finish.
    const auto ops = AbstractDownloadFileOps::calcFilesInitOps(m_settings, m_info, false);
    if (!ops.isEmpty()) {
        createFileOps();
        signalPerformingFilesOperations(true);
        m_fileOps->performInitializeOps(m_info.destination.path, ops);
        return;
    }
    m_info.setFinished(true, true);
    logLine(QStringLiteral("finished (" OMX_SOURCE ")"));
    emit changed(true);
    setRunning(NotRunning);
}

// Creates the object without a parent because Qt cannot move an object that has one to another
// thread. m_fileOps is assigned before applyFileOpsSettings, which does nothing without it.
void AbstractMediaDownload::createFileOps()
{
    releaseFileOps();
    auto* ops = trackQObject(new AbstractDownloadFileOps(nullptr));
    m_fileOps = ops;
    if (m_writersThread)
        ops->moveToThread(m_writersThread);
    applyFileOpsSettings();
    connect(ops, &AbstractDownloadFileOps::performInitializeOpsFinished, this,
            &AbstractMediaDownload::onPerformFileInitializeOpsFinished);
    connect(ops, &AbstractDownloadFileOps::fileExistsActionRequired, this, &AbstractDownload::fileExistsActionRequired);
    connect(ops, &AbstractDownloadFileOps::fileExistsActionApplied, this, &AbstractDownload::fileExistsActionApplied);
}

// The member is cleared first, so a result still on its way fails the sender check in the handler.
// deleteLater lets the object be destroyed in its own thread.
void AbstractMediaDownload::releaseFileOps()
{
    AbstractDownloadFileOps* ops = m_fileOps.data();
    m_fileOps.clear();
    if (!ops)
        return;
    ops->disconnect(this);
    ops->deleteLater();
}

void AbstractMediaDownload::applyFileOpsSettings()
{
    if (!m_fileOps)
        return;
    // The reaction set for this download goes before the general one, which applies only when the
    // record leaves it unspecified.
    const int reaction = m_info.existingFileReaction != DefrNotSpecified ? m_info.existingFileReaction
                                                                         : m_settings.existingFileReaction;
    m_fileOps->setExistingFileReaction(AbstractDownloadExistingFileReaction(reaction));
}

void AbstractMediaDownload::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    // An answer that arrives after the operations have ended has no receiver and is dropped.
    if (m_fileOps)
        m_fileOps->fileExistsAction(fileIndex, action);
}

// Serves both rounds of file operations: the one that creates the output before a merge and the
// one that follows it.
void AbstractMediaDownload::onPerformFileInitializeOpsFinished(QString, AbstractDownloadFileOps::Operations ops,
                                                               int okProcessedCount, AbstractError error)
{
    if (sender() != m_fileOps)
        return;
    // Comes before stop_ may be called below. With m_fileOps still set, stop_ would only note the
    // error and wait, and the run would not end.
    releaseFileOps();
    if (error.code != 0) {
        signalPerformingFilesOperations(false);
        stop_(error);
        return;
    }
    AbstractDownloadFileOps::applyFilesInitOpsFinished(ops, okProcessedCount, m_info);
    emit changed(true);
    signalPerformingFilesOperations(false);
    // With no creation among the first steps there is nothing left to merge. The children and
    // their uuids are gone after the merge, so starting another would fail.
    if (ops.isEmpty() || ops.first().type != AbstractDownloadFileOps::Create) {
        m_info.setFinished(true, true);
        logLine(QStringLiteral("finished (" OMX_SOURCE ")"));
        emit changed(true);
        setRunning(NotRunning);
        return;
    }
    // A stop that came while the file was being created was only noted in m_stopError. The merge
    // is then skipped and the run ends with that error, while the created file stays in the record
    // for the next start.
    if (m_stopError.code == 0)
        startMerge();
    else
        stop_(m_stopError);
}
