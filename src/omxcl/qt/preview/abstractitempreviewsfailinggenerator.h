#pragma once

#include "qt/preview/abstractitempreviewsgenerator.h"

// Stands for a generator that could not be made: each run ends at once with
// the reason, so the preview fails like any other and nothing else changes.
class AbstractItemPreviewsFailingGenerator : public AbstractItemPreviewsGenerator
{
    Q_OBJECT

public:
    AbstractItemPreviewsFailingGenerator(AbstractError error, bool readsFile, QObject* parent = nullptr);
    ~AbstractItemPreviewsFailingGenerator() override;

    const AbstractItemPreview& smallPreview() const override { return m_none; }
    const AbstractItemPreview& largePreview() const override { return m_none; }
    bool previewsAreSame() const override { return true; }
    bool readsFile() const override { return m_readsFile; }

public slots:
    // finished() comes before this returns.
    void generate() override;

private:
    AbstractError m_error;
    bool m_readsFile = false;
    AbstractItemPreview m_none;
};
