#include "appdownloadsexportimport.h"
#include "appvarianthashfile.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/services/downloadsuuidsmanager.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "testdatabase.h"
#include "filesizelimit.h"
#include "testfiles.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

using Info = AbstractDownloadPersistentInfo;

// One installation's keepers over a previews database of its own.
struct ExportImportRig
{
    ExportImportRig()
        : images(QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(db.db())),
          uuids(QSharedPointer<DownloadsUuidsManager>::create(infos)),
          io(counter, infos, uuids, previewInfos, images)
    {
    }

    void add(qint64 id, const Info& info) { infos->add(id, info); }
    qint64 idOfUuid(const QUuid& uuid) const { return uuids->idByUuid(uuid); }
    Info info(qint64 id) const { return infos->info(id); }

    TestDatabase db;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewInfos =
        QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    QSharedPointer<std::atomic<qint64>> counter = QSharedPointer<std::atomic<qint64>>::create(100);
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> images;
    QSharedPointer<DownloadsUuidsManager> uuids;
    AppDownloadsExportImport io;
};

Info exportRecord(const QString& name, bool finished, qint64 order, int files = 1)
{
    Info info;
    info.uuid = QUuid::createUuid();
    info.createdBy = 1;
    info.moduleUid = QStringLiteral("downloadsweb");
    info.flags = Info::FlagFinalDownload | (finished ? Info::FlagFinished : 0);
    info.order = order;
    info.title = name;
    info.source.url = QUrl(QStringLiteral("https://example.org/files/%1 x.bin?q=a b").arg(name));
    info.source.webPageUrl = QUrl(QStringLiteral("https://example.org/page/%1").arg(name));
    info.source.rarelySet.edit().postData = "field=1";
    info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), QVariantHash{{QStringLiteral("X-Token"), QStringLiteral("t")}});
    info.destination = {DdtFolder, QStringLiteral("/srv/dl/") + name, {}};
    info.creationTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (int i = 0; i < files; ++i) {
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("%1-%2.bin").arg(name).arg(i);
        file.size = 1000 + i;
        info.files.append(file);
    }
    return info;
}

// The key/value form without what an import gives anew.
QVariantHash portableForm(const Info& info)
{
    QVariantHash hash = toVariantHash(info);
    hash.remove(QStringLiteral("order"));
    hash.remove(QStringLiteral("parentDownloadId"));
    hash.remove(QStringLiteral("childrenDownloadsIds"));
    return hash;
}

AbstractItemPreview image(char fill)
{
    return {QByteArray(64, fill), QStringLiteral("image/png"), QSize(8, 8)};
}

QByteArray streamed(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    write(stream);
    return bytes;
}

QVariantHash exchangeHeader(int version)
{
    return {{QStringLiteral("FileContents"), QStringLiteral("downloads")},
            {QStringLiteral("FormatName"), QStringLiteral("QVariantHash")},
            {QStringLiteral("FormatVersion"), version}};
}

} // namespace

class TestAppDownloadsExportImport : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIntoAnotherInstallation();
    void finishedOnlyBringsFinishedChildren();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void unsafeItemsAreSkipped();
    void guidsStayUnique();
    void csvColumnsAndQuoting();
    void urlList();
    void shortWritesKeepTheEarlierFiles();
    void linkPasswordsStayOutOfEveryExportAndLeaveImportedLinks();

private:
    QTemporaryDir m_dir;
};

void TestAppDownloadsExportImport::roundTripIntoAnotherInstallation()
{
    ExportImportRig a;
    Info parent = exportRecord(QStringLiteral("parent"), true, 5, 0);
    parent.rarelySet.edit().childrenDownloadsIds = {11, 12};
    Info child1 = exportRecord(QStringLiteral("child1"), true, 2);
    child1.parentDownloadId = 10;
    Info child2 = exportRecord(QStringLiteral("child2"), false, 1);
    child2.parentDownloadId = 10;
    Info sameImage = exportRecord(QStringLiteral("same"), false, 3);
    Info twoImages = exportRecord(QStringLiteral("two"), true, 4, 3);
    a.add(10, parent);
    a.add(11, child1);
    a.add(12, child2);
    a.add(20, sameImage);
    a.add(30, twoImages);
    a.images->setPreview(7, image('s'));
    a.previewInfos->setInfo(20, {7, 7, 1});
    a.images->setPreview(8, image('a'));
    a.images->setPreview(9, image('b'));
    a.previewInfos->setInfo(30, {8, 9, 0});

    const QString file = m_dir.filePath(QStringLiteral("all.vltd"));
    QCOMPARE(a.io.exportDownloads({}, false, file).code, 0);

    ExportImportRig b;
    QCOMPARE(b.io.importDownloads(file).code, 0);
    QCOMPARE(b.infos->ids().size(), 5);
    for (const Info& original : {parent, child1, child2, sameImage, twoImages}) {
        const qint64 id = b.idOfUuid(original.uuid);
        QVERIFY2(id >= 100, qPrintable(original.title));
        QCOMPARE(portableForm(b.info(id)), portableForm(original));
        QCOMPARE(b.info(id).order, id);
    }
    const qint64 newParent = b.idOfUuid(parent.uuid);
    const qint64 newChild1 = b.idOfUuid(child1.uuid), newChild2 = b.idOfUuid(child2.uuid);
    QCOMPARE(b.info(newParent).parentDownloadId, -1);
    // Children come in ascending order of their old "order": child2 first.
    QCOMPARE(b.info(newParent).rarelySet->childrenDownloadsIds, (QList<qint64>{newChild2, newChild1}));
    QCOMPARE(b.info(newChild1).parentDownloadId, newParent);

    // One image used as small and large is stored once, both ids point to it.
    const AbstractDownloadPreviewsInfo same = b.previewInfos->info(b.idOfUuid(sameImage.uuid));
    QVERIFY(same.largePreviewId > 0);
    QCOMPARE(same.smallPreviewId, same.largePreviewId);
    QCOMPARE(same.flags, 1);
    QCOMPARE(b.images->preview(same.largePreviewId), image('s'));
    const AbstractDownloadPreviewsInfo two = b.previewInfos->info(b.idOfUuid(twoImages.uuid));
    QCOMPARE(b.images->preview(two.smallPreviewId), image('a'));
    QCOMPARE(b.images->preview(two.largePreviewId), image('b'));
    QCOMPARE(b.images->ids().size(), 3);

    // The second import finds every GUID known and adds nothing.
    QCOMPARE(b.io.importDownloads(file).code, 0);
    QCOMPARE(b.infos->ids().size(), 5);
    QCOMPARE(b.images->ids().size(), 3);

    // Nothing selected: a valid file whose import adds nothing.
    const QString empty = m_dir.filePath(QStringLiteral("empty.vltd"));
    QCOMPARE(a.io.exportDownloads({999}, false, empty).code, 0);
    QVariantHash contents;
    QCOMPARE(AppVariantHashFile::read(empty, &contents).code, 0);
    QVERIFY(contents.contains(QStringLiteral("downloads")));
    QVERIFY(!contents.value(QStringLiteral("downloads")).isValid());
    QCOMPARE(contents.value(QStringLiteral("FormatVersion")), QVariant(2));
    QCOMPARE(b.io.importDownloads(empty).code, 0);
    QCOMPARE(b.infos->ids().size(), 5);
}

void TestAppDownloadsExportImport::finishedOnlyBringsFinishedChildren()
{
    ExportImportRig a;
    Info parent = exportRecord(QStringLiteral("parent"), true, 1, 0);
    parent.rarelySet.edit().childrenDownloadsIds = {2, 3};
    Info done = exportRecord(QStringLiteral("done"), true, 2);
    done.parentDownloadId = 1;
    Info running = exportRecord(QStringLiteral("running"), false, 3);
    running.parentDownloadId = 1;
    Info other = exportRecord(QStringLiteral("other"), false, 4);
    a.add(1, parent);
    a.add(2, done);
    a.add(3, running);
    a.add(4, other);

    const QString file = m_dir.filePath(QStringLiteral("finished.vltd"));
    QCOMPARE(a.io.exportDownloads({}, true, file).code, 0);
    ExportImportRig b;
    QCOMPARE(b.io.importDownloads(file).code, 0);
    QCOMPARE(b.infos->ids().size(), 2);
    const qint64 newParent = b.idOfUuid(parent.uuid);
    QCOMPARE(b.info(newParent).rarelySet->childrenDownloadsIds, QList<qint64>{b.idOfUuid(done.uuid)});
    QCOMPARE(b.idOfUuid(running.uuid), -1);
    QCOMPARE(b.idOfUuid(other.uuid), -1);
}

void TestAppDownloadsExportImport::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");

    ExportImportRig source;
    source.add(1, exportRecord(QStringLiteral("one"), true, 1, 2));
    source.add(2, exportRecord(QStringLiteral("two"), false, 2));
    const QString path = m_dir.filePath(QStringLiteral("source.vltd"));
    QCOMPARE(source.io.exportDownloads({}, false, path).code, 0);
    const QByteArray good = readFile(path);
    QVERIFY(good.size() > 200);

    QTest::newRow("empty") << QByteArray() << 8;
    for (qsizetype at : {qsizetype(1), qsizetype(4), qsizetype(5), good.size() / 3, good.size() / 2, good.size() - 1})
        QTest::addRow("truncated at %lld", qlonglong(at)) << good.left(at) << 8;
    QTest::newRow("trailing garbage") << good + QByteArray("x") << 8;
    QTest::newRow("settings export") << AppVariantHashFile::serialize(
        {{QStringLiteral("AppName"), QStringLiteral("Veltrane")},
         {QStringLiteral("FormatName"), QStringLiteral("QVariantHash")},
         {QStringLiteral("FormatVersion"), 1},
         {QStringLiteral("SettingsFile"), QByteArray("[General]\n")},
         {QStringLiteral("SettingsHash"), QVariantHash()}}) << 8;
    QByteArray noise(4096, Qt::Uninitialized);
    QRandomGenerator generator(47);
    for (char& c : noise)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << noise << 8;
    QTest::newRow("top count 2^31") << streamed([](QDataStream& s) { s << quint32(0x80000000u) << QString("a"); }) << 8;
    // A valid header, then a list that claims 2^31 entries.
    QTest::newRow("list count 2^31") << streamed([](QDataStream& s) {
        s << quint32(4);
        const QVariantHash header = exchangeHeader(2);
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            s << it.key() << it.value();
        s << QStringLiteral("downloads") << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0x80000000u);
    }) << 8;
    QTest::newRow("string list count 2^31") << streamed([](QDataStream& s) {
        s << quint32(1) << QStringLiteral("x") << quint32(QMetaType::QStringList) << qint8(0) << quint32(0x80000000u);
    }) << 8;
    QTest::newRow("named type") << AppVariantHashFile::serialize(
        {{QStringLiteral("FileContents"), QVariant::fromValue(QList<qint64>{1, 2})}}) << 8;
    QTest::newRow("no downloads key") << AppVariantHashFile::serialize(exchangeHeader(2)) << 2;
    QTest::newRow("version 1 without downloads") << AppVariantHashFile::serialize(exchangeHeader(1)) << 2;
}

void TestAppDownloadsExportImport::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    const QString path = m_dir.filePath(QStringLiteral("refused.vltd"));
    writeFile(path, bytes);

    ExportImportRig rig;
    const Info existing = exportRecord(QStringLiteral("kept"), true, 1);
    rig.add(1, existing);
    const AbstractError error = rig.io.importDownloads(path);
    QCOMPARE(error.code, code);
    QCOMPARE(error.category, std::string("GenericError"));
    QCOMPARE(rig.infos->ids(), QList<qint64>{1});
    QCOMPARE(rig.info(1), existing);
    QVERIFY(rig.images->ids().isEmpty());
    QVERIFY(rig.previewInfos->infos().isEmpty());
    QCOMPARE(rig.counter->load(), 100);
}

void TestAppDownloadsExportImport::unsafeItemsAreSkipped()
{
    auto withFolder = [](const QString& folder) {
        Info info = exportRecord(QStringLiteral("bad"), true, 1);
        info.destination.path = folder;
        return info;
    };
    auto withFile = [](const QString& name, bool tmp) {
        Info info = exportRecord(QStringLiteral("bad"), true, 1);
        (tmp ? info.files[0].tmpPath : info.files[0].path) = name;
        return info;
    };
    const QList<Info> unsafe = {
        withFolder(QStringLiteral("relative/dl")),     withFolder(QStringLiteral("/srv/dl/../../etc")),
        withFolder(QString()),                         withFile(QStringLiteral("../escape.bin"), false),
        withFile(QStringLiteral("/etc/passwd"), false), withFile(QStringLiteral("sub/../../x"), true),
    };
    Info safe = exportRecord(QStringLiteral("good"), true, 2);
    safe.files[0].path = QStringLiteral("sub/folder/inside.bin");

    QVariantList items;
    for (const Info& info : unsafe)
        items.append(QVariantHash{{QStringLiteral("info"), toVariantHash(info)}});
    items.append(QVariantHash{{QStringLiteral("info"), toVariantHash(safe)}});
    items.append(QStringLiteral("not a map"));
    QVariantHash contents = exchangeHeader(2);
    contents.insert(QStringLiteral("downloads"), items);
    const QString path = m_dir.filePath(QStringLiteral("unsafe.vltd"));
    QCOMPARE(AppVariantHashFile::write(path, contents).code, 0);

    ExportImportRig rig;
    QCOMPARE(rig.io.importDownloads(path).code, 0);
    QCOMPARE(rig.infos->ids().size(), 1);
    QCOMPARE(portableForm(rig.info(rig.idOfUuid(safe.uuid))), portableForm(safe));

    // The same in an old file.
    QVariantList oldItems;
    for (const Info& info : unsafe)
        oldItems.append(toVariantHash(info));
    QVariantHash old = exchangeHeader(1);
    old.insert(QStringLiteral("downloads"), oldItems);
    QCOMPARE(AppVariantHashFile::write(path, old).code, 0);
    QCOMPARE(rig.io.importDownloads(path).code, 0);
    QCOMPARE(rig.infos->ids().size(), 1);
}

void TestAppDownloadsExportImport::guidsStayUnique()
{
    // Version 2: a GUID repeated in the file imports once; a null one gets a new GUID.
    const Info twice = exportRecord(QStringLiteral("twice"), true, 1);
    Info noGuid = exportRecord(QStringLiteral("noguid"), true, 2);
    noGuid.uuid = QUuid();
    QVariantHash contents = exchangeHeader(3);
    contents.insert(QStringLiteral("downloads"),
                    QVariantList{QVariantHash{{QStringLiteral("info"), toVariantHash(twice)}},
                                 QVariantHash{{QStringLiteral("info"), toVariantHash(twice)}},
                                 QVariantHash{{QStringLiteral("info"), toVariantHash(noGuid)}}});
    const QString path = m_dir.filePath(QStringLiteral("v2.vltd"));
    QCOMPARE(AppVariantHashFile::write(path, contents).code, 0);
    ExportImportRig rig;
    QCOMPARE(rig.io.importDownloads(path).code, 0);
    QCOMPARE(rig.infos->ids().size(), 2);

    // Version 1, twice: every item each time, as top-level downloads, no GUID shared.
    Info oldParent = exportRecord(QStringLiteral("oldparent"), true, 1, 0);
    oldParent.rarelySet.edit().childrenDownloadsIds = {5};
    Info oldChild = exportRecord(QStringLiteral("oldchild"), true, 2);
    oldChild.parentDownloadId = 4;
    QVariantHash old = exchangeHeader(1);
    old.insert(QStringLiteral("downloads"),
               QVariantList{toVariantHash(oldParent), toVariantHash(oldChild), toVariantHash(oldChild)});
    QCOMPARE(AppVariantHashFile::write(path, old).code, 0);
    ExportImportRig fresh;
    QCOMPARE(fresh.io.importDownloads(path).code, 0);
    QCOMPARE(fresh.io.importDownloads(path).code, 0);
    const QList<qint64> ids = fresh.infos->ids();
    QCOMPARE(ids.size(), 6);
    QSet<QUuid> guids;
    for (qint64 id : ids) {
        const Info info = fresh.info(id);
        QCOMPARE(info.parentDownloadId, -1);
        QVERIFY(info.rarelySet->childrenDownloadsIds.isEmpty());
        QVERIFY(!info.uuid.isNull());
        guids.insert(info.uuid);
    }
    QCOMPARE(guids.size(), 6);
}

void TestAppDownloadsExportImport::csvColumnsAndQuoting()
{
    using namespace AbstractDownloadsUi;
    ExportImportRig rig;
    Info three = exportRecord(QStringLiteral("three"), true, 1, 3);
    three.destination.path = QStringLiteral("/srv/dl/a \"quoted\", name\nnext line");
    Info none = exportRecord(QStringLiteral("none"), true, 2, 0);
    Info notByUser = exportRecord(QStringLiteral("engine"), true, 3);
    notByUser.createdBy = 0;
    rig.add(1, three);
    rig.add(2, none);
    rig.add(3, notByUser);

    const QString path = m_dir.filePath(QStringLiteral("list.csv"));
    QCOMPARE(rig.io.exportDownloadsToCsv({}, ExportAll, false, path).code, 0);
    // The reading that counts is a real CSV reader's.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))"),
                  path});
    QVERIFY(python.waitForFinished(20000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].toArray().toVariantList(),
             (QVariantList{"File", "Size", "Date", "Url", "WebPageUrl"}));
    for (int i = 0; i < 3; ++i) {
        const QJsonArray row = rows[1 + i].toArray();
        QCOMPARE(row.size(), 5);
        QCOMPARE(row[0].toString(), three.filePath(i, true));
        QCOMPARE(row[1].toString(), QString::number(1000 + i));
        QCOMPARE(row[2].toString(), three.creationTime.toString(Qt::TextDate));
        QCOMPARE(row[3].toString(), three.source.url.toString(QUrl::FullyEncoded));
        QCOMPARE(row[4].toString(), three.source.webPageUrl.toString(QUrl::FullyEncoded));
    }
    QCOMPARE(rows[4].toArray()[0].toString(), none.destination.path);
    QCOMPARE(rows[4].toArray()[1].toString(), QString::number(none.totalSize(true, false, false)));

    // Bits in any order give the fixed column order; one column gives quoted URLs alone.
    QCOMPARE(rig.io.exportDownloadsToCsv({2}, ExportWebPageUrl | ExportFile, false, path).code, 0);
    QCOMPARE(readFile(path), QByteArray("\"File\",\"WebPageUrl\"\n\"/srv/dl/none\",\"https://example.org/page/none\"\n"));
    QCOMPARE(rig.io.exportDownloadsToCsv({2}, ExportUrl, false, path).code, 0);
    QCOMPARE(readFile(path), QByteArray("\"Url\"\n\"https://example.org/files/none%20x.bin?q=a%20b\"\n"));

    // No column: refused, the file as it was.
    writeFile(path, "earlier");
    const AbstractError error = rig.io.exportDownloadsToCsv({}, 0, false, path);
    QCOMPARE(error.code, 7);
    QCOMPARE(error.category, std::string("GenericError"));
    QCOMPARE(readFile(path), QByteArray("earlier"));
}

void TestAppDownloadsExportImport::urlList()
{
    ExportImportRig rig;
    Info parent = exportRecord(QStringLiteral("parent"), true, 1, 0);
    parent.rarelySet.edit().childrenDownloadsIds = {2};
    Info child = exportRecord(QStringLiteral("child"), true, 2);
    child.parentDownloadId = 1;
    Info running = exportRecord(QStringLiteral("running"), false, 3);
    rig.add(1, parent);
    rig.add(2, child);
    rig.add(3, running);

    const QString path = m_dir.filePath(QStringLiteral("urls.txt"));
    QCOMPARE(rig.io.exportDownloadsAsListOfUrls({}, true, path).code, 0);
    QCOMPARE(readFile(path), QByteArray("https://example.org/files/parent%20x.bin?q=a%20b\n"
                                       "https://example.org/files/child%20x.bin?q=a%20b\n"));

    const AbstractError error =
        rig.io.exportDownloadsAsListOfUrls({}, false, m_dir.filePath(QStringLiteral("missing/urls.txt")));
    QCOMPARE(error.category, std::string("QtFileError"));
    QVERIFY(error.code != 0);
}

// A disk that fills up mid-export (a file size limit, which holds for root
// too) fails each export and leaves the file that was there before.
void TestAppDownloadsExportImport::shortWritesKeepTheEarlierFiles()
{
    ExportImportRig rig;
    for (qint64 id = 1; id <= 200; ++id)
        rig.add(id, exportRecord(QStringLiteral("record%1").arg(id), true, id));
    const QString folder = m_dir.filePath(QStringLiteral("short"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList targets{folder + "/all.vltd", folder + "/urls.txt", folder + "/list.csv"};
    for (const QString& target : targets)
        writeFile(target, "earlier");

    QVERIFY(holdsUnderFileSizeLimit(4096, [&] {
        const AbstractError errors[] = {
            rig.io.exportDownloads({}, false, targets[0]),
            rig.io.exportDownloadsAsListOfUrls({}, false, targets[1]),
            rig.io.exportDownloadsToCsv({}, AbstractDownloadsUi::ExportAll, false, targets[2])};
        int failed = 0;
        for (const AbstractError& error : errors)
            failed += error.isError() && error.category == "QtFileError" ? 1 : 0;
        return failed == 3;
    }));
    for (const QString& target : targets)
        QCOMPARE(readFile(target), QByteArray("earlier"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A record that still holds a password in its link (added before the web module took
// it out) is written without it in every form, and a list that holds one is imported
// as the web module keeps it.
void TestAppDownloadsExportImport::linkPasswordsStayOutOfEveryExportAndLeaveImportedLinks()
{
    const QByteArray secret = "Xq7-unique-secret";
    ExportImportRig rig;
    Info info = exportRecord(QStringLiteral("login"), true, 1);
    info.source.url = QUrl("ftp://user:" + secret + "@example.org/files/login.bin");
    rig.add(1, info);
    const QString exchange = m_dir.filePath(QStringLiteral("secret.vltdownloads"));
    const QString urls = m_dir.filePath(QStringLiteral("secret-urls.txt"));
    const QString csv = m_dir.filePath(QStringLiteral("secret.csv"));
    QCOMPARE(rig.io.exportDownloads({}, false, exchange).code, 0);
    QCOMPARE(rig.io.exportDownloadsAsListOfUrls({}, false, urls).code, 0);
    QCOMPARE(rig.io.exportDownloadsToCsv({}, AbstractDownloadsUi::ExportAll, false, csv).code, 0);
    for (const QString& path : {exchange, urls, csv}) {
        const QByteArray bytes = readFile(path);
        QVERIFY2(bytes.contains("ftp://user@example.org/files/login.bin") || path == exchange, qPrintable(path));
        QVERIFY2(!bytes.contains(secret), qPrintable(path));
    }

    // Another installation's list of the same download, written with the password in the link.
    const QString old = m_dir.filePath(QStringLiteral("old.vltdownloads"));
    QVariantHash contents = exchangeHeader(2);
    contents.insert(QStringLiteral("downloads"), QVariantList{QVariantHash{{QStringLiteral("info"), toVariantHash(info)}}});
    QCOMPARE(AppVariantHashFile::write(old, contents).code, 0);
    ExportImportRig other;
    QCOMPARE(other.io.importDownloads(old).code, 0);
    const Info imported = other.info(other.idOfUuid(info.uuid));
    QCOMPARE(imported.source.url.toString(), QStringLiteral("ftp://user@example.org/files/login.bin"));
    QCOMPARE(AbstractDownloadLinkPassword::password(imported.source), QString::fromLatin1(secret));
}

QTEST_GUILESS_MAIN(TestAppDownloadsExportImport)
#include "tst_appdownloadsexportimport.moc"
