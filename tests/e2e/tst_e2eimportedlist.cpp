/*
 * Seeds a user's old data folder with a database, two downloaded files, a cached preview and a
 * pending update, then starts vlt over it twice. The first start must run the importer once and
 * show both rows, which is checked through the accessibility bus and by counting coloured pixels
 * in a screenshot. The second must log no further import and still hold two downloads. The slots
 * share one desktop, one user and one vlt process, and run in the order they are declared: the
 * second start needs the process and log left by the first.
 */
#include <QtTest>

#include <QImage>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "vlt5fixture.h"

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ImportedListStartMs = 120000;

// Creates the missing parent folders first, since QFile does not. A failed mkpath is not checked
// on its own: the open then fails and gives false. A short write gives false too.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Counts over the user's whole log, which keeps the lines of earlier starts, so the number is a
// total and not that of the latest start.
int importerRuns(const E2eUser& user)
{
    int runs = 0;
    for (const QString& line : user.logLines())
        runs += line.contains(QLatin1String("[App]: importer ended")) ? 1 : 0;
    return runs;
}

} // namespace

// A user of the previous version starts vlt for the first time: migrator,
// beside it, brings the old downloads with their tags and previews into the
// list, once.
class TestE2eImportedList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartShowsTheOldDownloads();
    void secondStartDoesNotImportAgain();

private:
    QString oldFolder() const { return m_user->path(QStringLiteral("data/Veltrane")); }

    // Members are destroyed in reverse order: the process goes before the user it runs for, and
    // the user before the desktop it was made with.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
};

void TestE2eImportedList::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY2(QFileInfo(E2eUser::program(QStringLiteral("migrator"))).isExecutable(), "migrator beside vlt");
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);

    // All the old data must be in place before vlt first starts, because the import is expected
    // during that start.
    QVERIFY(QDir().mkpath(oldFolder()));
    Vlt5Fixture db(oldFolder() + QStringLiteral("/vlt.sqlite"));
    QVERIFY(db.isOpen());
    db.createSchema();
    db.setVersion(14);
    db.setSetting(QStringLiteral("RemoveDeadDownloads"), QStringLiteral("false"));
    int id = 0;
    for (const char* name : {"annual-report.pdf", "holiday-video.mkv"}) {
        // Each name has 17 characters, so each file is 1700 bytes, and contentLength below is
        // taken from the same bytes.
        const QByteArray content = QByteArray(name).repeated(100);
        const QString path = m_user->downloadsDir() + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(writeFile(path, content));
        ++id;
        // The ids become 1 and 2. The tags value ",7," refers to the tag row with id 7, inserted
        // after the loop.
        QVERIFY(db.insert(QStringLiteral("downloads"),
                          {{QStringLiteral("id"), id},
                           {QStringLiteral("type"), 0},
                           {QStringLiteral("state"), 0},
                           {QStringLiteral("createdDate"), qint64(1600000000000)},
                           {QStringLiteral("completedDate"), qint64(1600000100000)},
                           {QStringLiteral("contentLength"), qint64(content.size())},
                           {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/") + QLatin1String(name)},
                           {QStringLiteral("filePath"), path},
                           {QStringLiteral("tags"), QStringLiteral(",7,")},
                           {QStringLiteral("priority"), 2}}));
    }
    // The screenshot check searches for exactly this colour, so the two values must change
    // together.
    QVERIFY(db.insert(QStringLiteral("tags"), {{QStringLiteral("id"), 7}, {QStringLiteral("title"), QStringLiteral("Paperwork")},
                                               {QStringLiteral("color"), 0x3070C0}}));
    QVERIFY(writeFile(oldFolder() + QStringLiteral("/previewcache/1_200_0.png"), Vlt5Fixture::png(640, 360)));
    // Leftover of an old update: the first start must remove the whole updates folder.
    QVERIFY(writeFile(oldFolder() + QStringLiteral("/updates/pending/setup.bin"), "update"));
}

void TestE2eImportedList::cleanupTestCase()
{
    // Null when the setup failed or the first start was never reached; cleanup runs even then.
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eImportedList::firstStartShowsTheOldDownloads()
{
    // Must be set before the start, as a process takes its environment when it is launched.
    // Without "--hidden" the window shows, which the screenshot needs.
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, ImportedListStartMs), qPrintable(m_user->logTail()));
    QCOMPARE(importerRuns(*m_user), 1);
    QVERIFY(!QFileInfo::exists(oldFolder() + QStringLiteral("/updates")));

    E2eAccessibility accessibility(m_desktop->busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    QStringList names;
    // Each call stores the names it read, so the failure text and the check for the second file
    // use the latest list.
    const auto shows = [&](const QString& name) {
        names = accessibility.namesOf(m_vlt->processId());
        return names.contains(name);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("annual-report.pdf")), qPrintable(names.join(QLatin1String(" | "))),
                              60000);
    QVERIFY2(names.contains(QStringLiteral("holiday-video.mkv")), qPrintable(names.join(QLatin1String(" | "))));

    // The tag shows as a square of its colour on both rows, the preview as
    // the old image beside the first name.
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    // Taken into this run's own folder, then kept as the artifact: another
    // run writing the artifact meanwhile cannot hand this one half a file.
    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("imported-list.png"));
    int tagPixels = 0;
    int previewPixels = 0;
    // Returns false on a failed screenshot too, so the wait simply tries again. Both counters
    // restart with each image; otherwise several poor shots could add up to a pass.
    const auto count = [&] {
        if (!m_desktop->screenshot(shot))
            return false;
        const QImage image(shot);
        tagPixels = previewPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The mask drops the alpha byte: an opaque 0xFF3070C0 compares as 0x3070C0.
                const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
                tagPixels += pixel == 0x3070C0 ? 1 : 0;
                previewPixels += pixel == 0x008080 ? 1 : 0;
            }
        }
        // At least 200 tag pixels, 100 for each of two rows, though only the total is checked.
        return tagPixels >= 2 * 100 && previewPixels >= 100;
    };
    const bool counted = QTest::qWaitFor(count, 30000) || count();
    // QFile::copy does not overwrite, so the old artifact goes first. This comes before the
    // verdict, so a failed count keeps its picture as well.
    QFile::remove(artifacts + QStringLiteral("/imported-list.png"));
    QFile::copy(shot, artifacts + QStringLiteral("/imported-list.png"));
    QVERIFY2(counted, qPrintable(QStringLiteral("tag %1, preview %2 pixels").arg(tagPixels).arg(previewPixels)));
}

void TestE2eImportedList::secondStartDoesNotImportAgain()
{
    QVERIFY(m_vlt);
    QVERIFY(e2eTerminate(*m_vlt));
    // The log already holds the earlier ready line. With one there, the wait below asks for the
    // second; asking for the first would succeed at once.
    const int readyBefore = int(m_user->logLines().count(QString::fromLatin1(E2eReadyLine)));
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(readyBefore + 1, ImportedListStartMs), qPrintable(m_user->logTail()));
    // Still 1: the first start's line is counted, and the second start added none.
    QCOMPARE(importerRuns(*m_user), 1);
    QCOMPARE(m_user->downloads().size(), 2);
}

QTEST_MAIN(TestE2eImportedList)
#include "tst_e2eimportedlist.moc"
