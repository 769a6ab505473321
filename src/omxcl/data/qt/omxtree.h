#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace omx {

// A node of a tree owned through shared pointers: a parent owns its children,
// a child knows its parent only weakly, so dropping the root frees the tree.
// Nodes are made with create() so that each can hand out a shared pointer to
// itself.
template <class T>
class tree
{
public:
    using pointer = std::shared_ptr<tree>;
    using weak_pointer = std::weak_ptr<tree>;
    using children_type = std::vector<pointer>;

    static pointer create(T value = T())
    {
        pointer node(new tree(std::move(value)));
        node->m_self = node;
        return node;
    }

    tree(const tree&) = delete;
    tree& operator=(const tree&) = delete;

    T& value() { return m_value; }
    const T& value() const { return m_value; }

    pointer self() const { return m_self.lock(); }
    pointer parent() const { return m_parent.lock(); }
    const children_type& children() const { return m_children; }

    pointer root() const
    {
        pointer node = self();
        while (pointer up = node->parent())
            node = up;
        return node;
    }

    // The number of ancestors: 0 for a root.
    int depth() const
    {
        int result = 0;
        for (pointer up = parent(); up; up = up->parent())
            ++result;
        return result;
    }

    // Appends a new child holding the value.
    pointer addChild(T value)
    {
        pointer child = create(std::move(value));
        child->m_parent = m_self;
        m_children.push_back(child);
        return child;
    }

    // Moves an existing node (with its subtree) to the end of this node's
    // children. Refused for a null node, this node or one of its ancestors,
    // which would make a cycle nobody frees.
    bool appendChild(const pointer& child)
    {
        if (!child)
            return false;
        for (pointer up = self(); up; up = up->parent()) {
            if (up == child)
                return false;
        }
        child->detach();
        child->m_parent = m_self;
        m_children.push_back(child);
        return true;
    }

    // Takes the child out of this node's children; false when it is not one.
    bool removeChild(const pointer& child)
    {
        auto it = std::find(m_children.begin(), m_children.end(), child);
        if (it == m_children.end())
            return false;
        (*it)->m_parent.reset();
        m_children.erase(it);
        return true;
    }

    // Takes this node out of its parent's children; it then lives as long as
    // somebody else holds it.
    void detach()
    {
        if (pointer up = parent())
            up->removeChild(self());
        m_parent.reset();
    }

    // Visits this node and its descendants, parents before their children.
    template <class F>
    void forEach(F&& visit) const
    {
        visit(*this);
        for (const pointer& child : m_children)
            child->forEach(visit);
    }

    template <class F>
    void forEach(F&& visit)
    {
        visit(*this);
        for (const pointer& child : m_children)
            child->forEach(visit);
    }

    // Orders the children of this node, then of every descendant, by the
    // less-than of their values. Not stable.
    template <class Less>
    void sort(const Less& less)
    {
        std::sort(m_children.begin(), m_children.end(),
                  [&less](const pointer& a, const pointer& b) { return less(a->m_value, b->m_value); });
        for (const pointer& child : m_children)
            child->sort(less);
    }

private:
    explicit tree(T value) : m_value(std::move(value)) {}

    T m_value;
    weak_pointer m_self;
    weak_pointer m_parent;
    children_type m_children;
};

} // namespace omx
