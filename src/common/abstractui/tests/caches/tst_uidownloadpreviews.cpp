/*
 * Checks which image addresses the previews objects give for a download, and when they announce a
 * change. A stored preview id leads to an item_preview address; when the large one is missing and
 * the main file's type has an icon, both sizes switch to file_icon addresses. The icons come from
 * a small theme that is written once into a temporary folder, so results don't hang on the
 * system's theme. Records go into the keepers, and the tests then read the preview objects or
 * count their signals.
 */
#include "downloads/abstractuidownloadpreviewinfo.h"
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "downloads/fileiconpreviewurl.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "uitestkeepers.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// An icon theme of one icon, for video/mp4, in a folder of the test's own.
bool writePreviewsTestTheme(const QString& root)
{
    const QString theme = root + QStringLiteral("/uitest");
    if (!QDir().mkpath(theme + QStringLiteral("/16x16/mimetypes")))
        return false;
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    // The folder under Directories needs a section of the same name, or the theme lookup won't
    // find the icon's size.
    index.write("[Icon Theme]\nName=uitest\nDirectories=16x16/mimetypes\n\n"
                "[16x16/mimetypes]\nSize=16\nType=Fixed\nContext=MimeTypes\n");
    index.close();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The icon name is the MIME type with its slash turned into a dash: video/mp4 becomes
    // video-mp4.
    return image.save(theme + QStringLiteral("/16x16/mimetypes/video-mp4.png"));
}

// In these tests -1 stands for a preview that does not exist.
AbstractDownloadPreviewsInfo previewIds(qint64 small, qint64 large)
{
    AbstractDownloadPreviewsInfo info;
    info.smallPreviewId = small;
    info.largePreviewId = large;
    return info;
}

} // namespace

class TstUiDownloadPreviews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_themeDir.isValid());
        QVERIFY(writePreviewsTestTheme(m_themeDir.path()));
        // Replaces the search paths instead of adding to them, to keep installed themes out.
        QIcon::setThemeSearchPaths({m_themeDir.path()});
        QIcon::setThemeName(QStringLiteral("uitest"));
        // Fails early if the theme was not picked up; otherwise the icon tests would fail for a
        // reason hard to see.
        QVERIFY(!QIcon::fromTheme(QStringLiteral("video-mp4")).isNull());
    }

    // Runs before each test function, so records set by one test never reach the next.
    void init()
    {
        m_keepers = std::make_unique<UiTestKeepers>();
        m_previewsKeeper = QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
        m_icons = QSharedPointer<QtFilesAssociatedIcons>::create(QSharedPointer<QMimeDatabase>::create(), nullptr);
        m_previews = std::make_unique<AbstractUiDownloadsPreviewsInfos>(m_icons, m_previewsKeeper, m_keepers->infos);
    }

    void bothStoredPreviews()
    {
        m_keepers->add(1, UiTestRecords::withPaths({"clip.mp4"}));
        m_previewsKeeper->setInfo(1, previewIds(11, 12));
        // The returned object has no parent, so the test has to own it.
        std::unique_ptr<AbstractUiDownloadPreviewInfo> preview(m_previews->preview(1));
        QVERIFY(!preview->parent());
        QCOMPARE(preview->small(), QUrl("image://item_preview/11"));
        QCOMPARE(preview->large(), QUrl("image://item_preview/12"));
        QVERIFY(!preview->usingFileIconPreview());
    }

    void fileIconOfTheMainFileWithItsNameEncoded()
    {
        // The largest file has priority 0 and must not be picked as the main file. Of the other
        // two, the 1000-byte clip wins over the 10-byte notes.
        AbstractDownloadFileInfo skipped = UiTestRecords::file("huge.iso", 100000);
        skipped.priority = 0;
        m_keepers->add(1, UiTestRecords::withFiles({UiTestRecords::file("notes.txt", 10), skipped,
                                                     UiTestRecords::file("dir\\clip #1?50%.mp4", 1000)}));
        // The small preview exists, yet the missing large one is enough to turn both sizes to the
        // file icon.
        m_previewsKeeper->setInfo(1, previewIds(11, -1));
        std::unique_ptr<AbstractUiDownloadPreviewInfo> preview(m_previews->preview(1));
        QVERIFY(preview->usingFileIconPreview());
        // The folder before the backslash is dropped and the special characters are escaped: space
        // as %20, # as %23, ? as %3F and % as %25.
        QCOMPARE(preview->small().toString(QUrl::FullyEncoded),
                 QStringLiteral("image://file_icon/small/clip%20%231%3F50%25.mp4"));
        QCOMPARE(preview->large().toString(QUrl::FullyEncoded),
                 QStringLiteral("image://file_icon/large/clip%20%231%3F50%25.mp4"));
        // A bare # or ? would cut the file name short, with the rest read as a fragment or a
        // query.
        QVERIFY(!preview->small().hasFragment());
        QVERIFY(!preview->small().hasQuery());
        // The image provider's id is what follows the provider's name.
        const QString id = preview->large().toString(QUrl::FullyEncoded).mid(QStringLiteral("image://file_icon/").size());
        QCOMPARE(fileNameOfFileIconPreviewId(id), QStringLiteral("clip #1?50%.mp4"));
        // An id without a size part before the name yields no file name.
        QVERIFY(fileNameOfFileIconPreviewId(QStringLiteral("no-size")).isEmpty());
    }

    void withoutAnIconTheStoredPreviewStays()
    {
        // The test theme has no icon for this suffix, so there is nothing to replace the missing
        // large preview with.
        m_keepers->add(1, UiTestRecords::withPaths({"data.unknownsuffix"}));
        m_previewsKeeper->setInfo(1, previewIds(11, -1));
        std::unique_ptr<AbstractUiDownloadPreviewInfo> preview(m_previews->preview(1));
        QCOMPARE(preview->small(), QUrl("image://item_preview/11"));
        QVERIFY(preview->large().isEmpty());
        QVERIFY(!preview->usingFileIconPreview());

        // Download 2 has no record in either keeper and still gets an object, with empty
        // addresses.
        std::unique_ptr<AbstractUiDownloadPreviewInfo> nothing(m_previews->preview(2));
        QVERIFY(nothing->small().isEmpty());
        QVERIFY(nothing->large().isEmpty());
    }

    void objectsFollowTheirDownloadApart()
    {
        m_keepers->add(1, UiTestRecords::withPaths({"data.unknownsuffix"}));
        std::unique_ptr<AbstractUiDownloadPreviewInfo> first(m_previews->preview(1));
        std::unique_ptr<AbstractUiDownloadPreviewInfo> second(m_previews->preview(1));
        QVERIFY(first.get() != second.get());
        QSignalSpy smallChanged(first.get(), &AbstractUiDownloadPreviewInfo::smallChanged);
        QSignalSpy largeChanged(first.get(), &AbstractUiDownloadPreviewInfo::largeChanged);
        QSignalSpy markChanged(first.get(), &AbstractUiDownloadPreviewInfo::usingFileIconPreviewChanged);

        // A record of another download must not reach the objects of download 1.
        m_previewsKeeper->setInfo(2, previewIds(5, 5));
        QCOMPARE(smallChanged.count(), 0);
        m_previewsKeeper->setInfo(1, previewIds(21, 22));
        QCOMPARE(smallChanged.count(), 1);
        QCOMPARE(largeChanged.count(), 1);
        // The second object of the same download follows the change on its own.
        QCOMPARE(second->large(), QUrl("image://item_preview/22"));

        // New files on disk bring the file icon in place of a missing large preview.
        m_previewsKeeper->setInfo(1, previewIds(21, -1));
        // The new name has an icon in the test theme, unlike data.unknownsuffix, so it is this
        // update that turns the mark.
        AbstractDownloadPersistentInfo record = UiTestRecords::withPaths({"movie.mp4"});
        record.destination.path = QStringLiteral("/elsewhere");
        m_keepers->update(1, record);
        QVERIFY(first->usingFileIconPreview());
        QCOMPARE(markChanged.count(), 1);
        // The small image changes to the icon as well, although its stored id 21 is still there.
        QCOMPARE(first->small(), fileIconPreviewUrl(QStringLiteral("small"), QStringLiteral("movie.mp4")));
    }

    // Rows listen to this signal: it must stay quiet for records that change nothing shown.
    void hasPreviewTurnsOnlyWithTheSmallImage()
    {
        // Set before the object is built, to check that it also takes in records already present.
        m_previewsKeeper->setInfo(3, previewIds(31, 32));
        AbstractUiDownloadsPreviewsInfos previews(m_icons, m_previewsKeeper, m_keepers->infos);
        QVERIFY(previews.hasPreview(3));
        QSignalSpy turned(&previews, &AbstractUiDownloadsPreviewsInfos::hasPreviewChanged);

        // A record can exist without any image and only say that the tool is missing.
        AbstractDownloadPreviewsInfo toolMissing;
        toolMissing.flags = AbstractDownloadPreviewsInfo::FlagThumbnailToolMissing;
        m_previewsKeeper->setInfo(1, toolMissing);
        m_previewsKeeper->setInfo(2, previewIds(-1, 22));
        m_previewsKeeper->setInfo(3, previewIds(33, 34));
        // None of the three turns anything: 1 has no image, 2 has only a large one, and 3 had a
        // small image before and still has one.
        QCOMPARE(turned.count(), 0);
        QVERIFY(!previews.hasPreview(1));
        QVERIFY(!previews.hasPreview(2));

        m_previewsKeeper->setInfo(1, previewIds(11, 11));
        QCOMPARE(turned.count(), 1);
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), 1);
        QVERIFY(previews.hasPreview(1));

        // Many records in one announcement: each that turns, once.
        m_previewsKeeper->setInfos({{5, previewIds(51, 52)}, {6, toolMissing}, {1, previewIds(-1, 11)},
                                    {7, previewIds(71, 71)}});
        // 5 and 7 gain a small image and 1 loses it (11 to -1), while 6 has none before or after.
        // The signals keep the order of the announcement: 5, 1, 7.
        QCOMPARE(turned.count(), 3);
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), 5);
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), 1);
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), 7);
        QVERIFY(previews.hasPreview(5) && previews.hasPreview(7));
        QVERIFY(!previews.hasPreview(1) && !previews.hasPreview(6));

        // Only 3 had a preview, so removing 4 along with it adds no signal.
        m_previewsKeeper->remove({3, 4});
        QCOMPARE(turned.count(), 1);
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), 3);
        QVERIFY(!previews.hasPreview(3));

        m_previewsKeeper->reset({{2, previewIds(21, 22)}});
        QCOMPARE(turned.count(), 1);
        // After a reset a single signal with id -1 stands for all downloads, in place of one
        // signal per id.
        QCOMPARE(turned.takeFirst().at(0).toLongLong(), -1);
        QVERIFY(previews.hasPreview(2));
        QVERIFY(!previews.hasPreview(1));
    }

private:
    QTemporaryDir m_themeDir;
    std::unique_ptr<UiTestKeepers> m_keepers;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsKeeper;
    QSharedPointer<QtFilesAssociatedIcons> m_icons;
    std::unique_ptr<AbstractUiDownloadsPreviewsInfos> m_previews;
};

// Icons and images need a GUI application, so the guiless main would not do here.
QTEST_MAIN(TstUiDownloadPreviews)
#include "tst_uidownloadpreviews.moc"
