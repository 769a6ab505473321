/*
 * Checks the base behaviour of download modules and of the keeper that holds them by unique id.
 * FakeModule answers its overrides with fixed values, so whatever else a test sees comes from the
 * base class. The keeper tests fill keepers through addModule, call onFinishedAddingModules to put
 * the ids in order, and read the result back through modulesUids and module.
 */
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"

#include <QTest>

namespace {

class FakeModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    FakeModule(const QString& uid, int priority) : m_uid(uid), m_priority(priority) {}
    QString uniqueId() override { return m_uid; }
    int supportedSourceCheckPriority() override { return m_priority; }
    // Overriding one overload hides the base's other supportedSource overloads, so the using line
    // below brings them back for moduleDefaults.
    bool supportedSource(const QUrl&) const override { return true; }
    using AbstractDownloadModule::supportedSource;
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return {}; }
    bool hasNac() const { return !m_nac.isNull(); }

private:
    QString m_uid;
    int m_priority;
};

QSharedPointer<AbstractDownloadModule> module(const QString& uid, int priority)
{
    return QSharedPointer<AbstractDownloadModule>(new FakeModule(uid, priority));
}

} // namespace

class TestDownloadModules : public QObject
{
    Q_OBJECT
private slots:
    void moduleDefaults()
    {
        FakeModule m("m", 0);
        // The cast makes the null a download pointer, which picks the base overload and not the
        // QUrl override that returns true.
        QVERIFY(!m.supportedSource(static_cast<const AbstractDownload*>(nullptr)));
        QVERIFY(!m.isPossiblySupportedSource(nullptr));
        QVERIFY(m.sourceDescription(QUrl("http://x")).isEmpty());
        QCOMPARE(m.sourceType(QUrl("http://x")), DtUnknown);
        QVERIFY(m.state().isEmpty() && m.thirdPartyLibsInfos().isEmpty() && m.dependsByModules().isEmpty());
        QCOMPARE(m.usageSettings().minIntervalBetweenQueryInfoDownloads, 0);
        QVERIFY(!m.overrideUrlPolicy(QUrl("http://x")));
        QVERIFY(!m.getCustomInfo("id").isValid());
        m.setNac({});
        QVERIFY(!m.hasNac());
    }

    void keeperOrdersByPriority()
    {
        AbstractDownloadsModulesKeeper keeper;
        keeper.addModule(module("zero", 0));
        keeper.addModule(module("five", 5));
        keeper.addModule(module("two", 2));
        // Not ordered until the run of additions is finished, but already found.
        QVERIFY(keeper.modulesUids().isEmpty());
        QVERIFY(keeper.containsModule("two") && keeper.module("two"));
        keeper.onFinishedAddingModules();
        // Higher priority comes first: 5, 2, 0.
        QCOMPARE(keeper.modulesUids(), (QStringList{"five", "two", "zero"}));

        const auto second = module("two", -1);
        // Adding under an id already held replaces the module. With -1 in place of 2 the
        // priorities run 5, 0, -1, so "two" moves to the end.
        keeper.addModule(second);
        keeper.onFinishedAddingModules();
        QCOMPARE(keeper.module("two"), second);
        QCOMPARE(keeper.modulesUids(), (QStringList{"five", "zero", "two"}));
        QVERIFY(!keeper.module("none"));
    }

    void keeperUniteAndSubtract()
    {
        AbstractDownloadsModulesKeeper main, pack, stranger;
        const auto mine = module("shared", 1);
        main.addModule(mine);
        // INT_MIN here and INT_MAX below are the ends of the range, where comparing priorities by
        // subtraction would overflow.
        main.addModule(module("local", INT_MIN));
        main.onFinishedAddingModules();
        pack.addModule(module("shared", 9));
        pack.addModule(module("hls", INT_MAX));
        pack.onFinishedAddingModules();

        // No onFinishedAddingModules follows, so unite itself must leave the ids ordered.
        main.unite(&pack);
        QCOMPARE(main.module("shared"), mine); // the module already held stays
        QCOMPARE(main.modulesUids(), (QStringList{"hls", "shared", "local"}));

        stranger.addModule(module("other", 0));
        main.subtract(&stranger);
        QCOMPARE(main.modulesUids().size(), 3);
        // Matching goes by id: pack holds a different "shared" object, yet main's own one is
        // removed.
        main.subtract(&pack);
        QCOMPARE(main.modulesUids(), QStringList{"local"});
        // Source and target are the same keeper here, so the list being read is also the one being
        // emptied.
        main.subtract(&main);
        QVERIFY(main.modulesUids().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDownloadModules)
#include "tst_downloadmodules.moc"
