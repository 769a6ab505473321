/*
 * Checks that the models of a download's connections and subtitles show what the keepers hold, and
 * that a conversion result reports real changes only. For connections, a fixture puts a whole map
 * into the run-time keeper and reads the rows back as short texts, so one comparison covers order,
 * content and count. The models must follow the keeper at once, because the checks come right
 * after each change without running the event loop. Signal spies count how the change was
 * announced.
 */
#include "download/abstractuidownloadconnectionsmodel.h"
#include "download/abstractuidownloadinfo3convertresult.h"
#include "download/abstractuidownloadsubtitlesinfosmodel.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "testparentsumminfosource.h"
#include "uitestkeepers.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

namespace {

using Connections = AbstractUiDownloadConnectionsModel;

// A download's connections in the real run-time keeper, shown by a model that
// Qt's model tester watches.
struct ConnectionsFixture
{
    UiTestKeepers keepers;
    QSharedPointer<TestParentSummInfoSource> summaries = QSharedPointer<TestParentSummInfoSource>::create();
    std::unique_ptr<Connections> model;
    // Declared after the model, so it is destroyed first and does not watch a model that is
    // already gone.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The live state is set before the model exists, so the first rows come from its construction;
    // later calls of setConnections test its updates. Both use download 1.
    explicit ConnectionsFixture(const QtConnectionsMap& connections)
    {
        setConnections(connections);
        model = std::make_unique<Connections>(
            QSharedPointer<AbstractDownloadRunTimeInfoManager>::create(1, keepers.runTime), summaries);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Replaces the whole map of download 1, so a connection left out of the argument counts as
    // closed.
    void setConnections(const QtConnectionsMap& connections)
    {
        AbstractDownloadLiveState live;
        live.running = true;
        live.connections = connections;
        keepers.runTime->setLiveState(1, live);
    }
    // One text per row as host:port, x, count: a.example with port 443 and 2 connections gives
    // "a.example:443x2".
    QStringList rows() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            result << QStringLiteral("%1:%2x%3")
                          .arg(index.data(Connections::HostRole).toString())
                          .arg(index.data(Connections::PortRole).toInt())
                          .arg(index.data(Connections::ConnectionCountRole).toInt());
        }
        return result;
    }
};

QtConnectionsMap connectionsOf(const QList<std::tuple<QString, int, int>>& entries)
{
    QtConnectionsMap map;
    for (const auto& [host, port, count] : entries)
        map.insert(QtHostAndPort(host, port), count);
    return map;
}

} // namespace

class TstUiConnectionsModels : public QObject
{
    Q_OBJECT

private slots:
    void hostsInNaturalOrder()
    {
        ConnectionsFixture f(connectionsOf({{"host10", 80, 1}, {"host9", 80, 1}, {"a.example", 443, 2},
                                            {"a.example", 80, 3}}));
        // Digits in a host compare as numbers, so host9 comes before host10, though plain text
        // order would put "host10" first. Ports of one host are compared as numbers as well: 80
        // before 443.
        QCOMPARE(f.rows(), (QStringList{"a.example:80x3", "a.example:443x2", "host9:80x1", "host10:80x1"}));
        QCOMPARE(f.model->roleNames().value(Connections::ConnectionCountRole), QByteArray("connectionCount"));
        QVERIFY(!f.model->index(0).data(Qt::DisplayRole).isValid());
    }

    void oddEntriesAreShownAsGiven()
    {
        // A delta applied twice or a peer's mirror can leave odd counts; they are shown, not fixed.
        ConnectionsFixture f(connectionsOf({{"", 0, 1}, {"b", -1, -2}, {"b", 65535, 0}, {"B", 1, 1}}));
        // The host, with its case, decides before the port: B with port 1 stands ahead of b with
        // port -1. A count of 0 or below still has its row.
        QCOMPARE(f.rows(), (QStringList{":0x1", "B:1x1", "b:-1x-2", "b:65535x0"}));
        f.setConnections(connectionsOf({{"b", -1, 5}, {"", 0, 1}}));
        QCOMPARE(f.rows(), (QStringList{":0x1", "b:-1x5"}));
    }

    void changesWithTheFewestSignals()
    {
        ConnectionsFixture f(connectionsOf({{"a", 80, 1}, {"b", 80, 2}, {"d", 80, 1}}));
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);

        f.setConnections(connectionsOf({{"a", 80, 1}, {"b", 80, 3}, {"d", 80, 1}}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        // Only b in row 1 has a new count, yet the single signal reaches to row 2, so views read d
        // again too.
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);

        f.setConnections(connectionsOf({{"a", 80, 1}, {"b", 80, 3}, {"c", 80, 1}, {"d", 80, 1}}));
        QCOMPARE(inserted.count(), 1);
        // Argument 0 of rowsInserted is the parent, 1 and 2 are the first and last new row. c
        // belongs between b and d, so both are 2.
        QCOMPARE(inserted[0][1].toInt(), 2);
        QCOMPARE(inserted[0][2].toInt(), 2);

        f.setConnections(connectionsOf({{"b", 80, 3}, {"d", 80, 1}}));
        // a in row 0 and c in row 2 are not neighbours, so their removal takes two signals.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(f.rows(), (QStringList{"b:80x3", "d:80x1"}));

        f.setConnections({});
        // Going to no rows is announced as a reset, not as removals, and so is the step from no
        // rows to some; the spy adds up, hence 2 below.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(f.model->rowCount(), 0);
        f.setConnections(connectionsOf({{"z", 1, 1}}));
        QCOMPARE(reset.count(), 2);
    }

    // The names in each pair count as equal in natural order: 01 and 1 are the same number, and
    // the last pair differs in case only. The first two rows swap the roles, so the new host sorts
    // once on each side of the old one.
    void equivalentHostsEndTheWalk_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("leading zero goes") << "cdn01.host" << "cdn1.host";
        QTest::newRow("leading zero comes") << "cdn1.host" << "cdn01.host";
        QTest::newRow("case only") << "CDN.host" << "cdn.host";
    }

    void equivalentHostsEndTheWalk()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        ConnectionsFixture f(connectionsOf({{before, 443, 1}, {"z.host", 443, 1}}));
        f.setConnections(connectionsOf({{after, 443, 1}, {"z.host", 443, 1}}));
        QCOMPARE(f.rows(), (QStringList{after + ":443x1", "z.host:443x1"}));
        // Both spellings at once are separate connections and need a row each, so with z.host
        // there are three.
        f.setConnections(connectionsOf({{before, 443, 2}, {after, 443, 1}, {"z.host", 443, 1}}));
        QCOMPARE(f.model->rowCount(), 3);
        // Equivalent texts keep one strict order: plain order breaks the tie.
        const auto less = &Connections::connectionLess;
        const Connections::ConnectionRow a{before, 443, 1};
        const Connections::ConnectionRow b{after, 443, 1};
        // Exactly one of the two must be true. If both were false, the hosts would pass for the
        // same row and their order would be left open.
        QVERIFY(less(a, b) != less(b, a));
    }

    void parentShowsItsSummaryConnections()
    {
        ConnectionsFixture f(connectionsOf({{"own.example", 80, 1}}));
        AbstractDownloadSummInfo summary;
        summary.live.edit().connections = connectionsOf({{"child1.example", 80, 2}, {"child2.example", 80, 1}});
        f.summaries->summaries.insert(1, summary);
        // The summary of download 1 is already in place, but this signal names only 7, so the
        // model must not read it yet. It switches once its own id is in the list, even among
        // others.
        emit f.summaries->parentSummInfoChanged({7});
        QCOMPARE(f.rows(), QStringList{"own.example:80x1"});
        emit f.summaries->parentSummInfoChanged({7, 1});
        QCOMPARE(f.rows(), (QStringList{"child1.example:80x2", "child2.example:80x1"}));
    }

    void subtitlesByLanguageName()
    {
        UiTestKeepers keepers;
        AbstractDownloadPersistentInfo record = UiTestRecords::withFiles({});
        // The names are added out of order, and the code is the first two letters of the name, so
        // "Ge" in row 1 shows that the other roles move with the sorted row.
        for (const char* name : {"German", "English", "english"})
            record.rarelySet.edit().subtitles.append({0, QUrl("https://example.org/s.vtt"), "vtt", QString(name).left(2), name});
        keepers.add(1, record);
        AbstractUiDownloadSubtitlesInfosModel model(keepers.manager(1));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row).data(AbstractUiDownloadSubtitlesInfosModel::LanguageNameRole).toString();
        // Case counts here, unlike in the natural order of hosts: capitals come before small
        // letters, so "english" falls behind "German".
        QCOMPARE(names, (QStringList{"English", "German", "english"}));
        QCOMPARE(model.index(1).data(AbstractUiDownloadSubtitlesInfosModel::LanguageCodeRole).toString(),
                 QStringLiteral("Ge"));

        // A record gone leaves the rows.
        keepers.infos->remove({1});
        keepers.infos->notifyChangedOutside({1}, false);
        QCOMPARE(model.rowCount(), 3);
        // A model made for an id without a record starts empty, so the three rows above are ones
        // kept from before the removal.
        AbstractUiDownloadSubtitlesInfosModel none(keepers.manager(99));
        QCOMPARE(none.rowCount(), 0);
    }

    void conversionResult()
    {
        AbstractUiDownloadInfo3ConvertResult result;
        QVERIFY(result.empty());
        QSignalSpy changed(&result, &AbstractUiDownloadInfo3ConvertResult::changed);
        AbstractDownloadPersistentInfo3::Part part;
        part.dir = QStringLiteral("/music");
        result.update(part);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!result.empty());
        // The same part again is not a change, so the count stays at 1.
        result.update(part);
        QCOMPARE(changed.count(), 1);
        part.files.append({QStringLiteral("/music/a.mp3"), 123});
        result.update(part);
        QCOMPARE(changed.count(), 2);
        // Each file becomes a map with the keys path and size, the size as a 64-bit number, in the
        // form that QML can read.
        QCOMPARE(result.files(),
                 (QVariantList{QVariantMap{{"path", QStringLiteral("/music/a.mp3")}, {"size", qlonglong(123)}}}));
        AbstractDownloadPersistentInfo3::Part onlyFile;
        onlyFile.files.append({QStringLiteral("a.mp3"), 1});
        result.update(onlyFile);
        // A folder alone or a file alone is enough for the result not to be empty. The update also
        // replaces the whole part: the earlier folder is gone.
        QVERIFY(!result.empty());
        QVERIFY(result.dir().isEmpty());
    }
};

QTEST_MAIN(TstUiConnectionsModels)
#include "tst_uiconnectionsmodels.moc"
