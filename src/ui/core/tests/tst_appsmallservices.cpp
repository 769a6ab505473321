/*
 * Tests several small services that have little to do with each other: the list of third-party
 * libraries, the archive extractor and the donate banner. They share a temporary folder, in which
 * tests use separate paths, and initTestCase points the home directories there before any service
 * is created. The donate tests also share m_now, a clock that the banner reads through a callback,
 * so months pass by assignment. Each donate test builds its own database and settings through
 * donateRig.
 */
#include "appservicesaddress.h"
#include "loopbackservicesaddress.h"
#include "appcoreinitstates.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appserverqueryhelper.h"
#include "appsettings.h"
#include "appuuidmanager.h"
#include "core/appthirdpartylibsinfos.h"
#include "cppqmldonate.h"
#include "core/quaziparchiveextractor.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "coretestfoldertree.h"
#include "servicestestmodules.h"
#include "testfiles.h"

#include <JlCompress.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

// A ZIP archive whose entries carry exactly the given names.
void writeRawZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    // Entries are written one by one through QuaZip, so a name such as "../x" gets into the
    // archive as it stands. A failed QVERIFY leaves only this helper, and the calling test goes
    // on.
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
        file.close();
    }
    zip.close();
}

AbstractError extractNow(const QString& archive, const QString& destination)
{
    QuazipArchiveExtractor extractor(archive, destination);
    QSignalSpy running(&extractor, &QuazipArchiveExtractor::running);
    // Extraction is expected to finish inside start(), with one running signal at the beginning
    // and one at the end. If that does not hold, the code is -1, which matches none of the
    // expected codes 0, 1 and 2.
    extractor.start();
    return running.size() == 2 && !extractor.isRunning() ? extractor.error() : AbstractError(-1, "test", "");
}

} // namespace

class TstAppSmallServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void tlsVersionShown_data();
    void tlsVersionShown();
    void librariesInOrder();

    void extractorReplacesDestination();
    void extractorRefusesUnsafeArchives_data();
    void extractorRefusesUnsafeArchives();

    void donateSchedule();
    void donateDisabledAndTimer();
    void donatePageOpensThroughTheDesktop();

private:
    struct DonateRig
    {
        QSharedPointer<AppMiscData> misc;
        QSharedPointer<AppServerQueryHelper> helper;
    };
    DonateRig donateRig();

    QTemporaryDir m_dir;
    // The banner's clock callback captures this and reads the member on each call, so a new value
    // also reaches a banner that already exists.
    QDateTime m_now;
};

void TstAppSmallServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set once, before the first test, so that files placed by these variables land in the
    // temporary folder and not in the user's home.
    qputenv("HOME", m_dir.filePath("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("home/config").toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath("home/data").toUtf8());
}

void TstAppSmallServices::tlsVersionShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("with date") << "OpenSSL 3.0.11 19 Sep 2023" << "3.0.11";
    // The blank after the name may be a tab and the name's case is ignored. What remains is the
    // text up to the next blank, here "1.1.1w".
    QTest::newRow("other case, tab") << "openssl 1.1.1w\t11 Sep 2023" << "1.1.1w";
    QTest::newRow("number alone") << "OpenSSL 3.0.11" << "3.0.11";
    QTest::newRow("another library") << "LibreSSL 3.8.2" << "LibreSSL 3.8.2";
    // Without a blank the text is not split, and it is shown whole like that of another library.
    QTest::newRow("no blank after the name") << "OpenSSL3.0" << "OpenSSL3.0";
}

void TstAppSmallServices::tlsVersionShown()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(AppThirdPartyLibsInfos::displayedTlsVersion(text), shown);
}

void TstAppSmallServices::librariesInOrder()
{
    // The modules' own entries come from the real web and torrent modules.
    const auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    QVERIFY(tools->containsModule("downloadsweb"));

    AppThirdPartyLibsInfos bare({}, tools);
    // An empty version leaves the TLS entry out, so the list holds just Qt and libcurl.
    bare.setTlsVersionSource([] { return QString(); });
    const QList<ThirdPartyLibInfo>& list = bare.infos();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].displayName, QStringLiteral("Qt"));
    QCOMPARE(list[0].displayVersion, QString::fromLatin1(qVersion()));
    QCOMPARE(list[1].displayName, QStringLiteral("libcurl"));
    QCOMPARE(list[1].kind, 1);

    // Asked again after another module came: the same list.
    const auto torrent = servicesTestModulesKeeper({"downloadstorrent"});
    if (torrent->module("downloadstorrent"))
        tools->keeper()->addModule(torrent->module("downloadstorrent"));
    tools->keeper()->onFinishedAddingModules();
    const QList<ThirdPartyLibInfo>& again = bare.infos();
    // Compares addresses: the second call must return the very same list object. The size check
    // then shows that the added module did not extend it.
    QCOMPARE(&again, &list);
    QCOMPARE(again.size(), 2);

    AppThirdPartyLibsInfos withTls({}, tools);
    withTls.setTlsVersionSource([] { return QStringLiteral("OpenSSL 3.0.11 19 Sep 2023"); });
    const QList<ThirdPartyLibInfo>& tls = withTls.infos();
    QVERIFY(tls.size() >= 3);
    QCOMPARE(tls[1].displayName, QStringLiteral("OpenSSL"));
    QCOMPARE(tls[1].displayVersion, QStringLiteral("3.0.11"));
    // libcurl had kind 1 when it stood at index 1 above. With OpenSSL in that place, entries from
    // index 2 on must have kind 2 or more.
    for (int i = 2; i < tls.size(); ++i)
        QVERIFY(tls[i].kind >= 2);
}

void TstAppSmallServices::extractorReplacesDestination()
{
    const QString source = m_dir.filePath("pack");
    writeFile(source + "/a.txt", "A");
    writeFile(source + "/sub/b.txt", "B");
    const QString archive = m_dir.filePath("pack.zip");
    QVERIFY(JlCompress::compressDir(archive, source));

    // Runs once with and once without a trailing slash. Both must stage in "deno.tmp" beside the
    // destination; simply appending ".tmp" to "deno/" would put it inside the folder being
    // replaced.
    for (const QString& suffix : {QString(), QStringLiteral("/")}) {
        const QString destination = m_dir.filePath("deno");
        // Written again for each pass. It must be missing from the tree afterwards, since
        // extraction replaces the folder and does not merge into it.
        writeFile(destination + "/old.txt", "old");
        QCOMPARE(QuazipArchiveExtractor::stagingPath(destination + suffix), destination + ".tmp");
        QCOMPARE(extractNow(archive, destination + suffix).code, 0);
        QCOMPARE(coreTestFolderTree(destination), (QStringList{"a.txt", "sub", "sub/b.txt"}));
        QCOMPARE(readFile(destination + "/sub/b.txt"), QByteArray("B"));
        QVERIFY(!QFileInfo::exists(destination + ".tmp"));
    }
}

void TstAppSmallServices::extractorRefusesUnsafeArchives_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("parent entry") << QByteArray("../x") << 1;
    // Goes down one level and up two, so it ends one level above the destination even though it
    // starts with a harmless folder.
    QTest::newRow("nested parent entry") << QByteArray("ok/../../x") << 1;
    QTest::newRow("absolute entry") << QByteArray("/abs/x") << 1;
    // An empty kind selects the plain text file, and "root" in the next row selects a different
    // target; neither is an entry name. Code 2 stands for a refused destination, code 1 for a
    // refused archive.
    QTest::newRow("not a zip") << QByteArray() << 1;
    QTest::newRow("storage root") << QByteArray("root") << 2;
}

void TstAppSmallServices::extractorRefusesUnsafeArchives()
{
    QFETCH(QByteArray, kind);
    QFETCH(int, code);
    // The row's name becomes its folder, so what one row leaves behind cannot affect the next.
    const QString work = m_dir.filePath(QStringLiteral("refused/") + QString::fromLatin1(QTest::currentDataTag()));
    const QString destination = work + "/deno";
    writeFile(destination + "/old.txt", "old");
    const QString archive = work + "/pack.zip";
    QString target = destination;
    if (kind.isEmpty()) {
        writeFile(archive, "this is no archive");
    } else if (kind == "root") {
        // The archive itself is good here, so the refusal can come only from the target.
        writeRawZip(archive, {{"a.txt", "A"}});
        target = QStringLiteral("/");
    } else {
        // The good entry comes first, so a check made only on reaching the bad one would already
        // have unpacked fine.txt.
        writeRawZip(archive, {{"fine.txt", "fine"}, {QString::fromLatin1(kind), "escaped"}});
    }
    const AbstractError error = extractNow(archive, target);
    QCOMPARE(error.code, code);
    QCOMPARE(error.category, std::string("GenericError"));
    // The tree must be exactly as before: the old file is kept and there is no staging folder or
    // stray entry. An entry escaping by one level would show up here as well.
    QCOMPARE(coreTestFolderTree(work), (QStringList{"deno", "deno/old.txt", "pack.zip"}));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("refused/x")));
    QVERIFY(!QFileInfo::exists("/abs/x"));
}

TstAppSmallServices::DonateRig TstAppSmallServices::donateRig()
{
    // Numbers the rigs, giving each its own folder and its own database name, "d1", "d2" and so
    // on.
    static int n = 0;
    const QString sub = m_dir.filePath(QStringLiteral("donate%1").arg(++n));
    QDir().mkpath(sub);
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(sub + "/db.sqlite", QStringLiteral("d%1").arg(n));
    // Opened before the table and the services that are built on the database.
    db->openDatabase();
    DonateRig rig;
    rig.misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    auto ini = QSharedPointer<AppQSettings>::create(sub + "/settings.ini");
    auto states = QSharedPointer<AppCoreInitStates>::create();
    auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    auto uuid = QSharedPointer<AppUuidManager>::create(ini, rig.misc, states, nullptr, db);
    rig.helper = QSharedPointer<AppServerQueryHelper>::create(settings, rig.misc, ini, states, uuid);
    return rig;
}

void TstAppSmallServices::donateSchedule()
{
    // Gives the donate address a known host. The setting is static and outlives the test, so it is
    // reset at the end.
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile("https://services.test/"));
    m_now = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
    DonateRig rig = donateRig();
    rig.misc->setEnableShowDonate(true);
    QList<QUrl> opened;
    // The clock and the opener are passed in, so the test controls the date and no browser is
    // started.
    CppQmlDonate donate(rig.misc, rig.helper, [this] { return m_now; },
                        [&opened](const QUrl& url) { opened.append(url); return true; });
    QSignalSpy changed(&donate, &CppQmlDonate::showDonateChanged);
    // Never scheduled: shown at once.
    QVERIFY(donate.showDonate());

    donate.onDonateDialogAccepted();
    QVERIFY(!donate.showDonate());
    // 1 May plus 90 days is 30 July 2026. Declining would give 31 May, which is earlier, so the
    // decline below must leave the date alone.
    QCOMPARE(rig.misc->scheduledDonateDialogTime(), m_now.addDays(90));
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].toString().startsWith("https://services.test/donate.htm?from=vlt&"));

    // Declining never brings the 90-day date earlier.
    donate.onDonateDialogDeclined();
    QCOMPARE(rig.misc->scheduledDonateDialogTime(), m_now.addDays(90));

    m_now = m_now.addDays(90);
    donate.calculate();
    QVERIFY(donate.showDonate());
    donate.onDonateDialogDeclined();
    // It is now 30 July, so declining sets 29 August. Five days later, on 4 August, the same call
    // gives 3 September.
    QCOMPARE(rig.misc->scheduledDonateDialogTime(), m_now.addDays(30));
    // A second no five days later moves the date by those five days only.
    m_now = m_now.addDays(5);
    donate.onDonateDialogDeclined();
    QCOMPARE(rig.misc->scheduledDonateDialogTime(), m_now.addDays(30));
    // Accepting hid the banner, calculate showed it and the first decline after that hid it. The
    // other two declines found it hidden already and must send no signal.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(opened.size(), 1);
    AppServicesAddress::setSettingsFilePath(QString());
}

void TstAppSmallServices::donateDisabledAndTimer()
{
    m_now = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
    DonateRig rig = donateRig();
    rig.misc->setEnableShowDonate(false);
    // Due at 12:30. The clock then moves to 13:00, so only the disabled flag can be what keeps the
    // banner hidden.
    rig.misc->setScheduledDonateDialogTime(m_now.addSecs(1800));
    CppQmlDonate donate(rig.misc, rig.helper, [this] { return m_now; }, [](const QUrl&) { return true; });
    QCOMPARE(donate.timer()->interval(), 3600000);
    QVERIFY(donate.timer()->isActive());
    m_now = m_now.addSecs(3600);
    // Fires the hourly pass at once instead of waiting. QTimer's timeout takes a private argument
    // and cannot be emitted from outside the class, so it is invoked by name.
    QMetaObject::invokeMethod(donate.timer(), "timeout", Qt::DirectConnection);
    QVERIFY(!donate.showDonate());

    // Turned on: shown at once, and stored.
    donate.setShowDonateEnabled(true);
    QVERIFY(donate.showDonate());
    QVERIFY(rig.misc->enableShowDonate());

    // The hourly pass shows the banner once its time has come.
    rig.misc->setScheduledDonateDialogTime(m_now.addSecs(1800));
    // Due at 13:30 and now 13:00, so calculate must hide the banner again. The pass below runs at
    // 14:00 and shows it.
    donate.calculate();
    QVERIFY(!donate.showDonate());
    m_now = m_now.addSecs(3600);
    QMetaObject::invokeMethod(donate.timer(), "timeout", Qt::DirectConnection);
    QVERIFY(donate.showDonate());
    donate.setShowDonateEnabled(false);
    QVERIFY(!donate.showDonate());
}

// The page opens as the desktop opens addresses: xdg-open, a fake one here.
void TstAppSmallServices::donatePageOpensThroughTheDesktop()
{
    const QString bin = m_dir.filePath("bin");
    const QString opened = m_dir.filePath("opened.txt");
    // The script appends each of its arguments to opened.txt on a line of its own. QString::arg
    // fills in only %1, so the %s meant for printf stays.
    writeFile(bin + "/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(opened).toUtf8());
    QVERIFY(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Put in front of the existing path, so this xdg-open is found before an installed one.
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile("https://services.test/"));
    DonateRig rig = donateRig();
    rig.misc->setEnableShowDonate(true);
    // Built without a clock or an opener, so the class's own way of opening the page is what runs.
    CppQmlDonate donate(rig.misc, rig.helper);
    donate.onDonateDialogAccepted();
    QTRY_VERIFY(QFile::exists(opened));
    // The script runs in a process of its own and the file may exist before its text is complete.
    // The final newline shows that the line has been written.
    QTRY_VERIFY(readFile(opened).endsWith('\n'));
    const QList<QByteArray> lines = readFile(opened).trimmed().split('\n');
    // One line means one call with one argument: the address was neither split up nor opened
    // twice.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("https://services.test/donate.htm?from=vlt&"), lines[0].constData());
    AppServicesAddress::setSettingsFilePath(QString());
}

QTEST_MAIN(TstAppSmallServices)
#include "tst_appsmallservices.moc"
