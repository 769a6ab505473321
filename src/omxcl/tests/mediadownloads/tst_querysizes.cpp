#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadresourceversionsquerysizes.h"

#include "testdownloads.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class TestSelector : public AbstractDownloadResourceVersionSelector
{
public:
    QList<CompositeVersion>& versions() { return m_versions; }
};

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

Version version(const QUrl& url, qint64 size, int protocol = 0)
{
    Version v;
    v.protocol = protocol;
    v.source.url = url;
    v.file.size = size;
    return v;
}

} // namespace

class TestQuerySizes : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setReply("/whole", 200, QByteArray(300, 'w'));
        m_server.setReply("/video", 200, QByteArray(100, 'v'));
        m_server.setReply("/gone", 403, "no");
    }

    void unknownSizesAreLearnedThroughTheFactory()
    {
        auto selector = QSharedPointer<TestSelector>::create();
        CompositeVersion twoParts;
        twoParts.parts = {version(m_server.url("/video"), -1), version(m_server.url("/audio-known"), 50)};
        selector->versions() = {
            CompositeVersion(version(m_server.url("/whole"), -1)),
            twoParts,
            CompositeVersion(version(m_server.url("/whole"), -1, 1)), // not a web version: left alone
            CompositeVersion(version(m_server.url("/gone"), -1)),
            CompositeVersion(version(m_server.url("/never-asked"), 7)),
        };
        auto factory = QSharedPointer<TestDownloadsFactory>::create();
        AbstractDownloadResourceVersionsQuerySizes query(selector, factory);
        QSignalSpy finished(&query, &AbstractDownloadResourceVersionsQuerySizes::finished);
        query.query();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1);

        const auto versions = selector->resourceVersions();
        QCOMPARE(versions.at(0).file.size, 300);
        QCOMPARE(versions.at(1).parts.at(0).file.size, 100);
        QCOMPARE(versions.at(1).totalSize(), 150);
        QCOMPARE(versions.at(2).file.size, -1);
        QCOMPARE(versions.at(3).file.size, -1);
        QCOMPARE(versions.at(4).file.size, 7);
        // A failed query is reported, yet the sizes that arrived are in.
        const auto error = finished.at(0).at(0).value<AbstractError>();
        QCOMPARE(error.category, std::string("HttpError"));
        QCOMPARE(error.code, 403);

        QCOMPARE(factory->created.size(), 3);
        for (const auto& r : factory->created)
            QCOMPARE(r.moduleUid, QString("downloadsweb"));
        QVERIFY(factory->created.at(0).flags & AbstractDownloadPersistentInfo::FlagNoLogLines);
        QCOMPARE(m_server.requests.value("/never-asked"), 0);
    }

    void nothingToQueryOrNoFactory_data()
    {
        QTest::addColumn<bool>("withFactory");
        QTest::addColumn<int>("code");
        QTest::newRow("all sizes known") << true << 0;
        QTest::newRow("factory gone") << false << 2;
    }

    // Both answer from inside query(), without creating a download.
    void nothingToQueryOrNoFactory()
    {
        QFETCH(bool, withFactory);
        QFETCH(int, code);
        auto selector = QSharedPointer<TestSelector>::create();
        selector->versions() = {CompositeVersion(version(m_server.url("/whole"), withFactory ? 300 : -1))};
        auto factory = QSharedPointer<TestDownloadsFactory>::create();
        AbstractDownloadResourceVersionsQuerySizes query(selector, withFactory ? factory : nullptr);
        QSignalSpy finished(&query, &AbstractDownloadResourceVersionsQuerySizes::finished);
        query.query();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<AbstractError>().code, code);
        QCOMPARE(factory->created.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQuerySizes)
#include "tst_querysizes.moc"
