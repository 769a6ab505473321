#pragma once

#include <QString>

// Collects the first broken rule of a contract; an empty result means the
// implementation keeps the contract. Later implementations assert
// QCOMPARE(checkXContract(...), QString()).
class ContractCheck
{
public:
    bool expect(bool ok, const QString& rule)
    {
        if (!ok && m_firstBroken.isEmpty())
            m_firstBroken = rule;
        return ok;
    }
    bool holds() const { return m_firstBroken.isEmpty(); }
    QString result() const { return m_firstBroken; }

private:
    QString m_firstBroken;
};
