// Work over parts of a range: every index in exactly one part, the parts
// as cut, the first on the caller's thread and the others on threads of their own.
#include <QTest>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "data/qt/qtrunparts.h"

class tst_QtRunParts : public QObject
{
    Q_OBJECT

private slots:
    void everyIndexOnceInItsPart_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("threads");
        QTest::newRow("halves") << 20001 << 2 << 2;
        QTest::newRow("uneven thirds") << 10 << 3 << 3;
        QTest::newRow("one part") << 7 << 1 << 1;
        QTest::newRow("fewer entries than parts") << 1 << 2 << 1;
        QTest::newRow("empty") << 0 << 2 << 1;
    }

    void everyIndexOnceInItsPart()
    {
        QFETCH(int, n);
        QFETCH(int, parts);
        QFETCH(int, threads);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(n));
        std::mutex mutex;
        std::set<std::pair<size_t, size_t>> ranges;
        std::set<std::thread::id> ids;
        bool firstHere = false;
        const std::thread::id caller = std::this_thread::get_id();
        qtRunInParts(size_t(n), size_t(parts), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                ++seen[i];
            const std::lock_guard<std::mutex> lock(mutex);
            ranges.insert({begin, end});
            ids.insert(std::this_thread::get_id());
            if (begin == 0)
                firstHere = std::this_thread::get_id() == caller;
        });
        for (int i = 0; i < n; ++i)
            QCOMPARE(seen[size_t(i)].load(), 1);
        QCOMPARE(int(ids.size()), threads);
        QVERIFY(firstHere);
        // The halves the sorted view's merge expects: the first ends at n / parts.
        QCOMPARE(ranges.begin()->second, threads == 1 ? size_t(n) : size_t(n / parts));
    }
};

QTEST_GUILESS_MAIN(tst_QtRunParts)
#include "tst_qtrunparts.moc"
