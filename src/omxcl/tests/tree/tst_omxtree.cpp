/*
 * Builds small trees of strings and checks links, depth, ownership and moves after each change.
 * Where a test compares the whole shape, it flattens the tree with preorder() and compares the
 * list of names, so a node that is lost, doubled or misplaced shows up as a different list.
 */
#include <QtTest>

#include "data/qt/omxtree.h"

namespace {

using StringTree = omx::tree<QString>;

QStringList preorder(const StringTree& node)
{
    QStringList names;
    node.forEach([&names](const StringTree& n) { names << n.value(); });
    return names;
}

} // namespace

class TstOmxTree : public QObject
{
    Q_OBJECT

private slots:
    void childrenKeepOrderAndKnowTheirParent()
    {
        auto root = StringTree::create("root");
        auto a = root->addChild("a");
        auto b = root->addChild("b");
        auto a1 = a->addChild("a1");
        QCOMPARE(preorder(*root), (QStringList{"root", "a", "a1", "b"}));
        QCOMPARE(a1->parent(), a);
        QCOMPARE(a1->root(), root);
        QCOMPARE(a1->depth(), 2);
        QCOMPARE(root->depth(), 0);
        QCOMPARE(b->self(), b);
        QVERIFY(!root->parent());
    }

    void parentOwnsChildrenOnly()
    {
        std::weak_ptr<StringTree> child;
        std::weak_ptr<StringTree> grandChild;
        {
            auto root = StringTree::create("root");
            child = root->addChild("c");
            grandChild = child.lock()->addChild("g");
            QVERIFY(!child.expired());
        }
        // no cycle between parents and children: everything is freed
        QVERIFY(child.expired());
        QVERIFY(grandChild.expired());

        // a child held elsewhere outlives its parent, which it no longer sees
        auto root = StringTree::create("root");
        auto kept = root->addChild("kept");
        // kept holds no strong reference to its parent, so dropping root frees the parent at once
        // and parent() then answers null.
        root.reset();
        QVERIFY(!kept->parent());
    }

    void removeAndMoveNodes()
    {
        auto root = StringTree::create("root");
        auto a = root->addChild("a");
        auto b = root->addChild("b");
        std::weak_ptr<StringTree> weakB = b;
        QVERIFY(root->removeChild(b));
        // The first call already took b out, so the second finds no such child and answers false.
        QVERIFY(!root->removeChild(b));
        QVERIFY(!b->parent());
        b.reset();
        QVERIFY(weakB.expired());

        auto c = root->addChild("c");
        auto c1 = c->addChild("c1");
        // Appending a node that already has a parent moves it: c leaves root, enters a and brings
        // c1 with it.
        QVERIFY(a->appendChild(c));
        QCOMPARE(c->parent(), a);
        QCOMPARE(preorder(*root), (QStringList{"root", "a", "c", "c1"}));

        // cycles and null nodes are refused and change nothing
        QVERIFY(!c1->appendChild(a));
        QVERIFY(!c->appendChild(c));
        QVERIFY(!c->appendChild(nullptr));
        QCOMPARE(preorder(*root), (QStringList{"root", "a", "c", "c1"}));

        c->detach();
        QCOMPARE(preorder(*root), (QStringList{"root", "a"}));
        // Once detached, c is the root of a tree of its own and still holds c1.
        QCOMPARE(c1->root(), c);
    }
};

QTEST_GUILESS_MAIN(TstOmxTree)
#include "tst_omxtree.moc"
