#pragma once

#include "abstractfilenamemodifier.h"

// Adds or strips "." + extension; one leading dot of the given extension is dropped.
class StandardPartialFileNameModifier : public AbstractFileNameModifier
{
public:
    explicit StandardPartialFileNameModifier(const QString& extension);

    bool isActive() const override { return !m_extension.isEmpty(); }
    bool isModified(const QString& fileName) const override;
    QString modify(const QString& fileName, bool add) const override;
    QString extension() const override { return m_extension; }

private:
    QString m_extension;
};
