/*
 * Checks how a composite dependency manager answers through the managers added to it. The tests
 * add fakes in a chosen order, put a question to the composite and read the fake's tag in the
 * answer to see which one replied. The order of addition matters, because the first manager that
 * knows a name decides the result. Install signals travel the other way, from a fake up to the
 * composite.
 */
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/complexdependencymanager.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Knows one name; answers tagged with its own tag so the answering manager shows.
class FakeManager : public AbstractDependencyManager
{
public:
    FakeManager(QString name, QString tag, bool installed) : m_name(std::move(name)), m_tag(std::move(tag)), m_installed(installed) {}
    // The match ignores case and the version, so "Python" finds a fake made for "python".
    bool isKnownDependency(const DependencyInfo& d) const override { return d.name.compare(m_name, Qt::CaseInsensitive) == 0; }
    bool checkDependency(const DependencyInfo&) const override { return m_installed; }
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo&) const override { return {}; }
    QUrl dependencyIconUrl(const DependencyInfo&) const override { return QUrl("https://icon.example/" + m_tag); }
    QString dependencyDescription(const DependencyInfo&) const override { return m_tag; }
    QUrl dependencyWebPageUrl(const DependencyInfo&) const override { return QUrl("https://page.example/" + m_tag); }
    void fireInstalled() { emit dependencyInstalled(); }

private:
    QString m_name, m_tag;
    bool m_installed;
};

} // namespace

class TestDependencies : public QObject
{
    Q_OBJECT
private slots:
    // With nothing to delegate to, questions get false, a null installer or empty values rather
    // than an error.
    void emptyCompositeKnowsNothing()
    {
        ComplexDependencyManager c;
        const DependencyInfo d{"python", "3.10"};
        QVERIFY(!c.isKnownDependency(d));
        QVERIFY(!c.checkDependency(d));
        QVERIFY(c.installer(d).isNull());
        QVERIFY(c.dependencyIconUrl(d).isEmpty());
        QVERIFY(c.dependencyDescription(d).isEmpty());
        QVERIFY(c.dependencyWebPageUrl(d).isEmpty());
    }

    void firstKnowingManagerAnswers()
    {
        ComplexDependencyManager c;
        auto deno = QSharedPointer<FakeManager>::create("deno", "deno", false);
        // Both fakes know python but disagree on the installed state, so a true answer can only
        // come from this one.
        auto first = QSharedPointer<FakeManager>::create("python", "first", true);
        auto second = QSharedPointer<FakeManager>::create("python", "second", false);
        c.addDependencyManager(deno);
        c.addDependencyManager(first);
        c.addDependencyManager(second);

        const DependencyInfo python{"Python", {}};
        QVERIFY(c.isKnownDependency(python));
        QVERIFY(c.checkDependency(python));
        QCOMPARE(c.dependencyDescription(python), QString("first"));
        QCOMPARE(c.dependencyWebPageUrl(python), QUrl("https://page.example/first"));
        QCOMPARE(c.dependencyIconUrl(python), QUrl("https://icon.example/first"));
        // The composite knows deno, so this false is the fake's own answer and not the one for
        // unknown names.
        QVERIFY(!c.checkDependency({"deno", {}}));
        // An unknown name is not installed, whatever a manager would say about it.
        QVERIFY(!c.checkDependency({"ffmpeg", {}}));
    }

    void installedSignalIsPassedOnPerAddition()
    {
        ComplexDependencyManager c;
        auto m = QSharedPointer<FakeManager>::create("python", "p", false);
        auto other = QSharedPointer<FakeManager>::create("deno", "d", false);
        c.addDependencyManager(m);
        c.addDependencyManager(other);
        QSignalSpy installed(&c, &AbstractDependencyManager::dependencyInstalled);
        m->fireInstalled();
        other->fireInstalled();
        QCOMPARE(installed.size(), 2);
        // Adding the same manager again is not filtered out: its one signal now arrives twice,
        // taking the count from 2 to 4.
        c.addDependencyManager(m);
        m->fireInstalled();
        QCOMPARE(installed.size(), 4);
    }
};

// No GUI is touched here, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestDependencies)
#include "tst_dependencies.moc"
