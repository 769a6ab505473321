/*
 * Checks that the tag objects given to the user interface stay in step with the engine's tag
 * managers. A test makes an EngineTags, changes something through its ui member or a tag object
 * got from it, and then reads the result back from ui, from the engine's tags or from the details
 * keeper. Signal counts matter as much as values, since an unchanged value must stay silent. A
 * removal or a reset ends the old tag objects, so those tests hold them in QPointer and wait with
 * QTRY macros for the deletion.
 */
#include <QtTest>

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "inet/qt/download/services/downloadstagsdetailsmanager.h"
#include "inet/qt/download/services/downloadsusertagsmanager.h"
#include "qt/db/downloads/qttagsmanager.h"
#include "signalsrecorder.h"
#include "tags/abstractuidownloadstagmanagerhelper.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "tags/downloadsbuiltintagsmanager.h"
#include "tags/localuidownloadstagmanager.h"
#include "tags/localuidownloadstagsmanager.h"
#include "testdatabase.h"
#include "trackers/abstractuidownloadstracker.h"
#include "uitestkeepers.h"

// The tags of the user interface over the engine's own tag managers: user
// tags in a real SQLite file, the built-in ones over the records, details in
// the engine's keeper.
class TstLocalUiTags : public QObject
{
    Q_OBJECT
private slots:
    void idsAndBuiltInTags();
    void builtInTagKeepsItsNameAndColor();
    void addAndChangeUserTag();
    void detailsAreSortedAndSlashed();
    void downloadsTagsChangedSorted();
    void removeTagUntagsDownloadsFirst();
    void detailsResetReplacesObjects();
};

namespace {

// The engine's tags as its downloads module joins them.
struct EngineTags
{
    // The initializers use the members above them, so the order here matters: tags needs user and
    // keepers, while detailsManager and ui need details and tags.
    TestDatabase database;
    UiTestKeepers keepers;
    QSharedPointer<DownloadsUserTagsManager> user = QSharedPointer<DownloadsUserTagsManager>::create(
        QSharedPointer<QtTagsManager>::create(database.db()), database.db());
    QSharedPointer<DownloadsCompositeTagsManager> tags = QSharedPointer<DownloadsCompositeTagsManager>::create(
        QList<DownloadsCompositeTagsManager::Member>{user,
                                                     QSharedPointer<DownloadsBuiltInTagsManager>::create(keepers.infos)},
        user);
    QSharedPointer<DownloadsTagsDetailsKeeper> details = QSharedPointer<DownloadsTagsDetailsKeeper>::create();
    QSharedPointer<DownloadsTagsDetailsManager> detailsManager =
        QSharedPointer<DownloadsTagsDetailsManager>::create(details, tags);
    QSharedPointer<LocalUiDownloadsTagsManager> ui = QSharedPointer<LocalUiDownloadsTagsManager>::create(tags, details);

    // Takes the id straight from the engine, which returns it at once, where ui answers the same
    // request through its nextTagId signal. The tag itself is added through ui, so the user
    // interface's path is what gets tested.
    int addUserTag(const QString& name, const QColor& color)
    {
        const int id = tags->acquireNextTagId();
        ui->addTag(id, name, color);
        return id;
    }
};

} // namespace

void TstLocalUiTags::idsAndBuiltInTags()
{
    EngineTags e;
    QSignalSpy next(e.ui.data(), &AbstractUiDownloadsTagsManager::nextTagId);
    e.ui->acquireNextTagId();
    e.ui->acquireNextTagId();
    QCOMPARE(next.count(), 2);
    QVERIFY(next.at(0).at(0).toInt() > 0);
    // No tag is added between the two requests, so an id has to be used up by handing it out and
    // not by storing a tag under it.
    QVERIFY(next.at(0).at(0).toInt() != next.at(1).at(0).toInt());

    const QList<int> ids = e.ui->allTagsIds();
    // Built-in tags have negative ids and acquired ones are above zero, so the two kinds cannot
    // collide.
    for (int id : {-1, -3, -4})
        QVERIFY(ids.contains(id));
    AbstractUiDownloadsTagManager* video = e.ui->tag(-3);
    QVERIFY(video);
    QVERIFY(video->readOnly());
    QCOMPARE(video->name(), QStringLiteral("Video"));
    QVERIFY(!video->color().isValid());
    QCOMPARE(e.ui->tag(77), nullptr);
}

void TstLocalUiTags::builtInTagKeepsItsNameAndColor()
{
    EngineTags e;
    AbstractUiDownloadsTagManager* music = e.ui->tag(-4);
    SignalsRecorder recorder(music);
    music->setName(QStringLiteral("Songs"));
    music->setColor(Qt::red);
    QCOMPARE(music->name(), QStringLiteral("Music"));
    QVERIFY(!music->color().isValid());
    QCOMPARE(recorder.names, QList<QByteArray>());
    QCOMPARE(e.tags->tag(-4).name, QStringLiteral("Music"));
}

void TstLocalUiTags::addAndChangeUserTag()
{
    EngineTags e;
    QSignalSpy added(e.ui.data(), &AbstractUiDownloadsTagsManager::tagAdded);
    const int id = e.addUserTag(QStringLiteral("Work"), QColor(10, 20, 30));
    QCOMPARE(added.count(), 1);
    e.ui->addTag(id, QStringLiteral("Again"), Qt::blue); // the id is taken: ignored
    QCOMPARE(added.count(), 1);

    auto* tag = e.ui->tag(id);
    QVERIFY(tag && !tag->readOnly());
    QCOMPARE(tag->name(), QStringLiteral("Work"));
    QCOMPARE(tag->color(), QColor(10, 20, 30));
    QSignalSpy colorChanged(tag, &AbstractUiDownloadsTagManager::colorChanged);
    tag->setColor(QColor(10, 20, 30, 7)); // only the alpha differs
    QCOMPARE(colorChanged.count(), 0);

    QSignalSpy changed(e.ui.data(), &AbstractUiDownloadsTagsManager::tagChanged);
    tag->setName(QStringLiteral("Job"));
    // The engine keeps the colour as #rrggbb text: 10, 20 and 30 are 0a, 14 and 1e in hex. There
    // is no room for alpha, so a colour that differs only there is no change.
    QCOMPARE(e.tags->tag(id), (QtTagInfo{QStringLiteral("Job"), QStringLiteral("#0a141e")}));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(tag->name(), QStringLiteral("Job"));
}

void TstLocalUiTags::detailsAreSortedAndSlashed()
{
    EngineTags e;
    const int id = e.addUserTag(QStringLiteral("Media"), Qt::green);
    auto* tag = e.ui->tag(id);
    QSignalSpy extensions(tag, &AbstractUiDownloadsTagManager::defaultExtensionsChanged);
    QSignalSpy folder(tag, &AbstractUiDownloadsTagManager::defaultDownloadFolderChanged);

    tag->setDefaultExtensions({"mp4", "avi"});
    QCOMPARE(tag->defaultExtensions(), (QStringList{"avi", "mp4"}));
    QCOMPARE(e.details->details(id).defaultExtensions, (QStringList{"avi", "mp4"}));
    // Given unsorted again, this equals the stored avi, mp4 only if sorting comes before the
    // comparison; otherwise extensions would count 2.
    tag->setDefaultExtensions({"mp4", "avi"});
    QCOMPARE(extensions.count(), 1);

    tag->setDefaultDownloadFolder(QStringLiteral("C:\\Media\\Clips"));
    QCOMPARE(tag->defaultDownloadFolder(), QStringLiteral("C:/Media/Clips"));
    QCOMPARE(e.details->details(id).defaultDownloadFolder, QStringLiteral("C:/Media/Clips"));
    // Likewise the slashes are turned before comparing, so the same Windows path does not signal
    // twice.
    tag->setDefaultDownloadFolder(QStringLiteral("C:\\Media\\Clips"));
    QCOMPARE(folder.count(), 1);
}

void TstLocalUiTags::downloadsTagsChangedSorted()
{
    EngineTags e;
    const int id = e.addUserTag(QStringLiteral("Later"), Qt::gray);
    QSignalSpy changed(e.ui.data(), &AbstractUiDownloadsTagsManager::downloadsTagsChanged);
    e.ui->changeDownloadsTag({9, 4}, id, true);
    QCOMPARE(changed.count(), 1);
    // Ids 9 and 4 arrive in one signal, in rising order. They travel as doubles, the number type
    // of QML.
    QCOMPARE(changed.at(0).at(0).value<QList<double>>(), (QList<double>{4, 9}));
    QCOMPARE(e.ui->downloadTags(9), QList<int>{id});
    // The tag object's own list may follow later, through the event loop, so this one is polled.
    QTRY_COMPARE(e.ui->tag(id)->downloadsIds().size(), 2);
}

void TstLocalUiTags::removeTagUntagsDownloadsFirst()
{
    EngineTags e;
    const int id = e.addUserTag(QStringLiteral("Old"), Qt::gray);
    e.ui->changeDownloadsTag({5}, id, true);
    QPointer<AbstractUiDownloadsTagManager> tag = e.ui->tag(id);
    QStringList order;
    // Both handlers write into one list, so the order of the two signals shows. A true comparison
    // prints as 1, so "removed 1" means that the right id came, not tag 1.
    connect(e.ui.data(), &AbstractUiDownloadsTagsManager::downloadsTagsChanged, this,
            [&](const QList<double>& ids) { order << QStringLiteral("downloads %1").arg(ids.value(0)); });
    connect(e.ui.data(), &AbstractUiDownloadsTagsManager::tagRemoved, this,
            [&](int removed) { order << QStringLiteral("removed %1").arg(removed == id); });
    e.ui->removeTag(id);
    QCOMPARE(order, (QStringList{"downloads 5", "removed 1"}));
    // The lookup forgets the tag at once while the object lives on until the event loop deletes
    // it, so a pointer held in this turn stays valid.
    QCOMPARE(e.ui->tag(id), nullptr);
    QVERIFY(tag); // deleted later
    QTRY_VERIFY(tag.isNull());
}

void TstLocalUiTags::detailsResetReplacesObjects()
{
    EngineTags e;
    const int id = e.addUserTag(QStringLiteral("Docs"), Qt::yellow);
    e.ui->changeDownloadsTag({3}, id, true);
    auto summaries = QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(e.keepers.infos, e.keepers.runTime);
    auto engineTracker =
        QSharedPointer<AbstractDownloadsTracker>::create(e.keepers.infos, e.keepers.runTime, summaries, nullptr);
    auto flags = QSharedPointer<AbstractDownloadsInfosFlagsTracker>::create(e.keepers.infos);
    auto tracker = QSharedPointer<AbstractUiDownloadsTracker>::create(engineTracker, flags.toWeakRef(),
                                                                     e.keepers.infos, summaries);
    AbstractUiDownloadsTagsManagerHelper helpers(e.ui, tracker);
    // Fetched before the reset on purpose: the helper has to move to the new tag object by itself.
    AbstractUiDownloadsTagManagerHelper* helper = helpers.tagHelper(id);
    QPointer<AbstractUiDownloadsTagManager> before = e.ui->tag(id);
    QCOMPARE(helper->tag(), before.data());

    QSignalSpy reset(e.ui.data(), &AbstractUiDownloadsTagsManager::wasReset);
    e.details->reset({{id, DownloadsTagDetails{{"txt"}, QStringLiteral("/docs")}}});
    QCOMPARE(reset.count(), 1);
    AbstractUiDownloadsTagManager* after = e.ui->tag(id);
    // If the old object died at once, before would be null here, so a reused address cannot spoil
    // this comparison.
    QVERIFY(after && after != before.data());
    QCOMPARE(after->defaultExtensions(), QStringList{"txt"});
    QCOMPARE(helper->tag(), after);
    // The link to download 3 is no part of the details that were replaced, so it survives the
    // reset.
    QCOMPARE(helper->downloadsIds(), QList<double>{3});
    QTRY_VERIFY(before.isNull());
}

QTEST_GUILESS_MAIN(TstLocalUiTags)
#include "tst_localuitags.moc"
