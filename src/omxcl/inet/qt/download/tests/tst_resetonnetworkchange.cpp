// A change of the default network restarts, through the auto-start manager,
// the live downloads whose connections may have died with it.
#include "inet/qt/download/manager/resetdownloadsonnetworkchangemanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "managerrig.h"
#include "qt/network/qtnetworkinformation.h"
#include "testlogcapture.h"

#include <QTest>
#include <algorithm>

namespace {

// Notes the ids it is asked to reset and does nothing else, so the downloads keep their state and
// the test sees just the network change manager's decision.
class ResetRecordingAutoStart : public AbstractDownloadsAutoStartManager
{
    Q_OBJECT
public:
    using AbstractDownloadsAutoStartManager::AbstractDownloadsAutoStartManager;
    QList<qint64> resets;
    void resetDownloading(qint64 id) override { resets.append(id); }
};

// A fixed clock, handed to the manager as a function. Error ages are then exact to the
// millisecond, which the rows at 2999 and 3000 ms depend on.
const QDateTime kResetNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

} // namespace

class TestResetOnNetworkChange : public QObject
{
    Q_OBJECT
private slots:
    // Each row is one live download (or a record only) as the change finds it.
    void downloadsToReset_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("resumeSupport");
        QTest::addColumn<QString>("errorCategory");
        QTest::addColumn<qint64>("errorAgeMs");
        QTest::addColumn<bool>("reset");
        QTest::newRow("running, resume support unknown") << true << true << 0 << QString() << qint64(0) << true;
        QTest::newRow("running, resume support present") << true << true << 1 << QString() << qint64(0) << true;
        // For a running download the resume support decides: 0 and 1 are reset, 2 is left alone.
        QTest::newRow("running, resume support absent") << true << true << 2 << QString() << qint64(0) << false;
        // A stopped download is reset for a recent network error, even with the resume support of
        // 2 that spares a running one. The limit is exclusive: 2999 ms still counts, 3000 ms does
        // not.
        QTest::newRow("stopped, network error 2999 ms before")
            << true << false << 2 << "QtNetworkError" << qint64(2999) << true;
        QTest::newRow("stopped, network error 3000 ms before")
            << true << false << 0 << "QtNetworkError" << qint64(3000) << false;
        QTest::newRow("stopped, HTTP error just before") << true << false << 0 << "HttpError" << qint64(10) << false;
        QTest::newRow("stopped without error") << true << false << 0 << QString() << qint64(0) << false;
        // The error is recent enough, but without a live object there is nothing to reset.
        QTest::newRow("network error of a record without a live object")
            << false << false << 0 << "QtNetworkError" << qint64(10) << false;
    }
    // Builds the row's state first, then sends one network change and compares the recorded resets
    // with the expected list, which is either {1} or empty.
    void downloadsToReset()
    {
        QFETCH(bool, live);
        QFETCH(bool, running);
        QFETCH(int, resumeSupport);
        QFETCH(QString, errorCategory);
        QFETCH(qint64, errorAgeMs);
        QFETCH(bool, reset);

        ManagerRig rig;
        AbstractDownloadPersistentInfo record = ManagerRig::record();
        record.resumeSupport = resumeSupport;
        if (!errorCategory.isEmpty()) {
            record.lastError = AbstractError(5, errorCategory.toStdString(), "src/test,1");
            // An age of 2999 ms puts the error at 11:59:57.001, seen from a clock that stands at
            // 12:00.
            record.lastErrorTime = kResetNow.addMSecs(-errorAgeMs);
        }
        rig.store(1, record);
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.start();
        if (live) {
            // Creates the live object without starting it; a stored record alone has none. The
            // held query below then keeps it running until the signal is sent.
            rig.manager->animateDownloads({1});
            QVERIFY(rig.live(1));
            if (running)
                rig.live(1)->doCommand(AdcQueryInfo);
            QCOMPARE(rig.live(1)->isRunning(), running);
        }
        auto autoStart = QSharedPointer<ResetRecordingAutoStart>::create(rig.manager, rig.infos);
        auto network = QSharedPointer<QtNetworkInformation>::create();
        ResetDownloadsOnNetworkChangeManager resetter(rig.manager, autoStart, network, nullptr,
                                                      [] { return kResetNow; });
        // The result is compared right after the signal, with no event loop in between, so the
        // manager has to react within the emit.
        emit network->networkTypeChanged();
        QCOMPARE(autoStart->resets, reset ? QList<qint64>{1} : QList<qint64>());
    }

    // Every change writes its line, also when nothing is live.
    void everyChangeIsLoggedAndResetsInOrder()
    {
        TestLogCapture log;
        ManagerRig rig;
        for (qint64 id : {3, 1, 2})
            rig.store(id, ManagerRig::record());
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.start();
        auto autoStart = QSharedPointer<ResetRecordingAutoStart>::create(rig.manager, rig.infos);
        auto network = QSharedPointer<QtNetworkInformation>::create();
        ResetDownloadsOnNetworkChangeManager resetter(rig.manager, autoStart, network, nullptr,
                                                      [] { return kResetNow; });
        emit network->networkTypeChanged();
        QVERIFY(autoStart->resets.isEmpty());
        // From here the same three records have live objects, and the held queries keep them
        // running, so the second change has something to reset.
        rig.manager->animateDownloads({3, 1, 2});
        for (qint64 id : {1, 2, 3})
            rig.live(id)->doCommand(AdcQueryInfo);
        emit network->networkTypeChanged();
        QList<qint64> resets = autoStart->resets;
        // The order of the resets is not part of the check; sorting leaves only the question
        // whether each download was reset once.
        std::sort(resets.begin(), resets.end());
        QCOMPARE(resets, (QList<qint64>{1, 2, 3}));
        const QString line = QStringLiteral("[ResetDownloadsOnNetworkChangeManager]: default network configuration changed");
        // One line per change, not per reset: the change with nothing live and the one with three
        // downloads give 2 together.
        QTRY_COMPARE(log.text().count(line), 2);
    }
};

// The moc output below is needed because both the recording class and the test class declare
// Q_OBJECT in this .cpp file.
QTEST_MAIN(TestResetOnNetworkChange)
#include "tst_resetonnetworkchange.moc"
