/*
 * Checks the settings interfaces one by one, each function returning the text of the first rule
 * its object breaks. Within a function the calls build on each other's state, so their order
 * matters. An implementation may answer later than the call returns, so most checks settle or wait
 * for a signal between a change and the reading of it. The functions need a fixture with its
 * object set, while the engine may be null.
 */
#include "settings/settingscontracts.h"

#include "abstractuierror.h"
#include "settings/abstractuidownloadmodule.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuirecentfolders.h"
#include "settings/abstractuisoundnotificationsmanager.h"
#include "uiresultsignalsrecorder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Leaves the enclosing function on failure, so it fits only where a QString can be returned, and
// the text must be a literal. The do-while makes it a single statement, which lets it stand as a
// loop body without braces.
#define CONTRACT_CHECK(condition, text)                                                                                \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            return QStringLiteral(text);                                                                               \
    } while (false)

// Without an engine to ask, events are simply processed for 50 ms.
void settle(UiContractEngine* engine)
{
    if (engine)
        engine->settle();
    else
        QTest::qWait(50);
}

// Either still demands one correct pair for the right file, but leaves open whether it carries an
// error.
enum class Outcome { Succeeds, Fails, Either };

// One finished pair for `file`, with the outcome expected.
QString onePair(UiResultSignalsRecorder& recorder, const QByteArray& name, const QString& file, Outcome outcome)
{
    // The pair rule comes first, since the emissions read below are only worth judging when it
    // holds.
    const QString broken = recorder.brokenPairRule(name);
    if (!broken.isEmpty())
        return broken;
    const auto emissions = recorder.named(name);
    // One emission of this name and two in all: the signal and its partner. A third signal of any
    // name breaks the rule.
    if (emissions.size() != 1 || recorder.emissions.size() != 2)
        return QStringLiteral("%1: not exactly one pair").arg(QString::fromLatin1(name));
    if (emissions.first().arguments.value(0).toString() != file)
        return QStringLiteral("%1: another file text").arg(QString::fromLatin1(name));
    const auto error = emissions.first().arguments.value(1).value<AbstractError>();
    // The error state must equal "failure expected": an error under Succeeds compares true with
    // false and is reported with its text.
    if (outcome != Outcome::Either && error.isError() != (outcome == Outcome::Fails))
        return QStringLiteral("%1 of %2: %3").arg(QString::fromLatin1(name), file,
                                                  error.isError() ? errorToText(error) : QStringLiteral("no error"));
    recorder.clear();
    return {};
}

} // namespace

// Leaves its files in the folder, which must exist and be writable.
QString checkUiExportImportContract(UiContractFixture<AbstractUiExportImport> fixture, const QString& folder)
{
    AbstractUiExportImport& o = *fixture.object;
    UiResultSignalsRecorder recorder(&o, &AbstractUiExportImport::staticMetaObject);
    const QDir dir(folder);
    // The call is stored and made later, so that each step starts with a cleared recorder. The
    // file is the text expected back as the signal's first argument.
    struct Step
    {
        std::function<void()> call;
        QByteArray signal;
        QString file;
        Outcome outcome;
    };
    const QString settingsFile = dir.filePath(QStringLiteral("settings.dat"));
    const QString notOurs = dir.filePath(QStringLiteral("not ours.dat"));
    {
        // The block closes the file before the import reads it, so the text is on disk by then.
        QFile f(notOurs);
        CONTRACT_CHECK(f.open(QIODevice::WriteOnly) && f.write("[General]\n") > 0, "cannot write the check's file");
    }
    // The subfolder doesn't exist, so this one path serves for a failing import and a failing
    // export.
    const QString missing = dir.filePath(QStringLiteral("missing/none.dat"));
    // The order counts: settings.dat and all.dat are exported before the steps that import them.
    // The lambdas hold references to the locals here, so the steps can't outlive this function.
    const QList<Step> steps{
        {[&] { o.exportSettings(settingsFile); }, "exportFinished", settingsFile, Outcome::Succeeds},
        {[&] { o.importSettings(settingsFile); }, "importFinished", settingsFile, Outcome::Succeeds},
        {[&] { o.importSettings(notOurs); }, "importFinished", notOurs, Outcome::Fails},
        {[&] { o.importSettings(missing); }, "importFinished", missing, Outcome::Fails},
        {[&] { o.exportSettings(missing); }, "exportFinished", missing, Outcome::Fails},
        {[&] { o.exportDownloads({}, false, dir.filePath("all.dat")); }, "exportFinished", dir.filePath("all.dat"),
         Outcome::Succeeds},
        {[&] { o.exportDownloadsAsListOfUrls({}, false, dir.filePath("urls.txt")); }, "exportFinished",
         dir.filePath("urls.txt"), Outcome::Succeeds},
        {[&] { o.exportDownloadsToCsv({QStringLiteral("x")}, -1, true, dir.filePath("list.csv")); }, "exportFinished",
         dir.filePath("list.csv"), Outcome::Either},
        {[&] { o.importDownloads(dir.filePath("all.dat")); }, "importFinished", dir.filePath("all.dat"),
         Outcome::Either},
        {[&] { o.importDownloads(notOurs); }, "importFinished", notOurs, Outcome::Fails},
    };
    for (const Step& step : steps) {
        recorder.clear();
        step.call();
        // Ends early once both signals of a pair are in. A timeout isn't handled here, as onePair
        // reports the missing pair, and the settling after it gives a surplus signal time to show
        // up.
        QTest::qWaitFor([&] { return recorder.emissions.size() >= 2; }, 5000);
        settle(fixture.engine);
        const QString broken = onePair(recorder, step.signal, step.file, step.outcome);
        if (!broken.isEmpty())
            return broken;
    }
    return {};
}

QString checkUiSoundNotificationsContract(UiContractFixture<AbstractUiSoundNotificationsManager> fixture)
{
    AbstractUiSoundNotificationsManager& o = *fixture.object;
    using Event = AppNotificationEvent::Event;
    const QUrl done = QUrl::fromLocalFile(QStringLiteral("/contract/done.wav"));
    CONTRACT_CHECK(o.soundSource(Event::Unknown).isEmpty(), "a source for the Unknown event");
    o.setSoundSource(Event::DownloadsCompleted, done);
    // Setting the same source twice must leave it readable, both singly and in the table.
    o.setSoundSource(Event::DownloadsCompleted, done);
    settle(fixture.engine);
    CONTRACT_CHECK(o.soundSource(Event::DownloadsCompleted) == done, "a source set does not read back");
    CONTRACT_CHECK(o.soundSources().value(Event::DownloadsCompleted) == done, "the table lacks a source set");
    // An empty URL takes the sound away. The playing check below relies on this for
    // DownloadsCompleted.
    o.setSoundSource(Event::DownloadsCompleted, QUrl());
    settle(fixture.engine);
    CONTRACT_CHECK(o.soundSource(Event::DownloadsCompleted).isEmpty(), "an emptied source still reads");

    QSignalSpy playing(&o, &AbstractUiSoundNotificationsManager::isPlayingChanged);
    // Both events must be silent: the first was just emptied, and the second is expected to have
    // no sound in the fixture.
    o.playSound(Event::DownloadsCompleted);
    o.playSound(Event::NoActiveDownloads);
    settle(fixture.engine);
    CONTRACT_CHECK(playing.isEmpty() && !o.isPlaying(), "an event without a sound played");
    CONTRACT_CHECK(o.property("isPlaying").toBool() == o.isPlaying(), "the property differs from its getter");
    return {};
}

// Null errors come first, then the fixed rule, and last a kind that is allowed and removed again.
QString checkUiDownloadsAutoRetryContract(UiContractFixture<AbstractUiDownloadsAutoRetryManager> fixture)
{
    AbstractUiDownloadsAutoRetryManager& o = *fixture.object;
    CONTRACT_CHECK(!o.isErrorAutoRetryAllowedByUser(nullptr) && !o.isErrorAutoRetryAllowedByCore(nullptr),
                   "a null error is allowed");
    // The whole set is compared, so an entry added by mistake for the null error would show.
    const QSet<DownloadErrorAllowedToAutoRetry> before = o.allowedErrors();
    o.setErrorAllowAutoRetryByUser(nullptr, true);
    settle(fixture.engine);
    CONTRACT_CHECK(o.allowedErrors() == before, "a null error changed the set");

    // Each category appears with both answers, so the code has to count as well as the category:
    // 503 passes and 404 doesn't, 99 passes and 204 doesn't.
    const struct
    {
        int code;
        const char* category;
        bool allowed;
    } rule[] = {{503, "HttpError", true},      {408, "HttpError", true},       {404, "HttpError", false},
                {204, "QtNetworkError", false}, {99, "QtNetworkError", true}, {0, "QtNetworkError", false}};
    for (const auto& r : rule) {
        AbstractUiError error(AbstractError(r.code, r.category, {}));
        CONTRACT_CHECK(o.isErrorAutoRetryAllowedByCore(&error) == r.allowed, "the engine's fixed rule differs");
    }

    AbstractUiError kind(AbstractError(451, "HttpError", "contract,1"));
    QSignalSpy changed(&o, &AbstractUiDownloadsAutoRetryManager::allowedErrorsChanged);
    o.setErrorAllowAutoRetryByUser(&kind, true);
    // The set is read after the signal, since the change may come back later than the call. The
    // check below reports a timeout.
    QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000);
    CONTRACT_CHECK(!changed.isEmpty(), "no allowedErrorsChanged after allowing a kind");
    CONTRACT_CHECK(o.isErrorAutoRetryAllowedByUser(&kind), "an allowed kind is not allowed");
    CONTRACT_CHECK(o.allowedErrors().contains(AbstractUiDownloadsAutoRetryManager::entryOf(kind)),
                   "the set lacks an allowed kind");
    // Must run while the kind is still allowed. After the removal it would pass even if upper and
    // lower case were treated alike.
    AbstractUiError otherCase(AbstractError(451, "httperror", {}));
    CONTRACT_CHECK(!o.isErrorAutoRetryAllowedByUser(&otherCase), "categories compared without case");
    o.setErrorAllowAutoRetryByUser(&kind, false);
    // The first signal came from allowing the kind, so a second one is awaited for the removal.
    QTest::qWaitFor([&] { return changed.size() >= 2; }, 5000);
    CONTRACT_CHECK(!o.isErrorAutoRetryAllowedByUser(&kind), "a kind stays allowed after removal");
    for (qint64 id : o.downloadsIds())
        CONTRACT_CHECK(o.isDownloadSetToAutoRetry(id), "a listed download is not set to retry");
    CONTRACT_CHECK(!o.isDownloadSetToAutoRetry(-12345), "an unknown download is set to retry");
    return {};
}

// With no modules loaded, the loop has nothing to do and just the unknown uid and the property are
// checked.
QString checkUiDownloadsModulesContract(UiContractFixture<AbstractUiDownloadsModules> fixture)
{
    AbstractUiDownloadsModules& o = *fixture.object;
    CONTRACT_CHECK(!o.module(QStringLiteral("no such module uid")), "an object for an unknown uid");
    CONTRACT_CHECK(o.property("modulesUids").toStringList() == o.modulesUids(), "the property differs from its getter");
    for (const QString& uid : o.modulesUids()) {
        AbstractUiDownloadModule* module = o.module(uid);
        CONTRACT_CHECK(module, "no object for a loaded uid");
        // The same pointer has to come back for a uid, and the parent test below shows that the
        // modules object owns it, so callers must not delete it.
        CONTRACT_CHECK(o.module(uid) == module, "another object for the same uid");
        CONTRACT_CHECK(module->parent() == &o, "a module object not owned by the modules object");
        if (!module->hasCustomInfoValue(QStringLiteral("contract")))
            module->getCustomInfo(QStringLiteral("contract")); // starts the fetch
        else
            module->getCustomInfo(QStringLiteral("contract"));
    }
    return {};
}

// One list is carried through all the steps, and each expected value follows from the step before.
QString checkUiRecentFoldersContract(UiContractFixture<AbstractUiRecentFolders> fixture)
{
    AbstractUiRecentFolders& o = *fixture.object;
    QSignalSpy changed(&o, &AbstractUiRecentFolders::listChanged);
    // Reads the list after settling, so a change that arrives late is still seen by the
    // comparison.
    const auto listAfter = [&](const std::function<void()>& change) {
        change();
        settle(fixture.engine);
        return o.list();
    };
    const QStringList three{"/a", "/b", "/c"};
    CONTRACT_CHECK(listAfter([&] { o.setList(three); }) == three, "setList does not read back");
    // Cleared once for the three calls that follow. Each of them must change nothing, so the spy
    // has to stay empty throughout.
    changed.clear();
    CONTRACT_CHECK(listAfter([&] { o.onUserChosenFolder("/a"); }) == three && changed.isEmpty(),
                   "choosing the first folder changed something");
    CONTRACT_CHECK(listAfter([&] { o.onUserChosenFolder(QString()); }) == three && changed.isEmpty(),
                   "an empty folder changed something");
    CONTRACT_CHECK(listAfter([&] { o.setList(three); }) == three && changed.isEmpty(),
                   "an equal list was signalled");
    // The folder is moved, not added a second time: /a, /b, /c becomes /c, /a, /b.
    CONTRACT_CHECK(listAfter([&] { o.onUserChosenFolder("/c"); }) == (QStringList{"/c", "/a", "/b"}),
                   "a chosen folder is not moved to the front");
    CONTRACT_CHECK(listAfter([&] { o.removeFolder("/a"); }) == (QStringList{"/c", "/b"}), "removal failed");
    // Sixteen is one above the limit of 15. Setting the list keeps all 16, while choosing a new
    // folder makes 17 and cuts them to 15, with the new one first.
    QStringList sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << QStringLiteral("/f%1").arg(i);
    CONTRACT_CHECK(listAfter([&] { o.setList(sixteen); }) == sixteen, "setList applied a limit");
    CONTRACT_CHECK(listAfter([&] { o.onUserChosenFolder("/new"); }).size() == 15, "the limit of 15 does not hold");
    CONTRACT_CHECK(o.list().first() == QStringLiteral("/new"), "a new folder is not first");
    return {};
}

// Changes are read right after the call, without settling, so values and signals must follow at
// once.
QString checkUiPowerManagementContract(UiContractFixture<AbstractUiDownloadsPowerManagement> fixture)
{
    AbstractUiDownloadsPowerManagement& o = *fixture.object;
    QSignalSpy flag(&o, &AbstractUiDownloadsPowerManagement::shutdownComputerWhenDownloadsFinishedChanged);
    QSignalSpy type(&o, &AbstractUiDownloadsPowerManagement::shutdownTypeChanged);
    QSignalSpy asked(&o, &AbstractUiDownloadsPowerManagement::shutdownConfirmationRequired);
    // Remembered so that the flag can be put back at the end.
    const bool wasSet = o.shutdownComputerWhenDownloadsFinished();
    o.setShutdownComputerWhenDownloadsFinished(wasSet);
    o.setShutdownType(o.shutdownType());
    CONTRACT_CHECK(flag.isEmpty() && type.isEmpty(), "setting the current value was signalled");
    o.setShutdownComputerWhenDownloadsFinished(!wasSet);
    // Picks a type that surely differs from the current one: suspend when it is hibernate,
    // otherwise hibernate.
    const auto other = o.shutdownType() == OmxQt::HibernateComputer ? OmxQt::SuspendComputer : OmxQt::HibernateComputer;
    // Written by property name, so the property's write access is checked along with the value.
    o.setProperty("shutdownType", QVariant::fromValue(other));
    CONTRACT_CHECK(flag.size() == 1 && type.size() == 1, "a change was not signalled once");
    CONTRACT_CHECK(o.shutdownComputerWhenDownloadsFinished() == !wasSet && o.shutdownType() == other,
                   "a change does not read back");
    // The spy has been listening since the start, so a confirmation asked for by any step above
    // would be caught here too.
    o.shutdownAccepted(false);
    settle(fixture.engine);
    CONTRACT_CHECK(asked.isEmpty(), "a declined shutdown asked again");
    o.setShutdownComputerWhenDownloadsFinished(wasSet);
    return {};
}
