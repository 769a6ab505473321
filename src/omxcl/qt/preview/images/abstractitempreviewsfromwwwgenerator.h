#pragma once

#include "qt/preview/abstractitempreviewsource.h"
#include "qt/preview/abstractitempreviewsgenerator.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QSize>

class AbstractDownloadsSimpleFactory;
class AbstractItemPreviewFromWwwGenerator;

// The two previews of a download from the pictures its site announces: for
// each target size the closest announced picture, fetched as it is; one fetch
// when one picture serves both sizes.
class AbstractItemPreviewsFromWwwGenerator : public AbstractItemPreviewsGenerator
{
    Q_OBJECT

public:
    // Sources that are no web address are dropped; of those with the same
    // address the one with the larger announced area is kept.
    AbstractItemPreviewsFromWwwGenerator(const QSize& smallSize, const QSize& largeSize,
                                         const QList<AbstractItemPreviewSource>& sources,
                                         QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                         QObject* parent = nullptr);
    ~AbstractItemPreviewsFromWwwGenerator() override;

    const AbstractItemPreview& smallPreview() const override { return m_smallPreview; }
    const AbstractItemPreview& largePreview() const override { return m_largePreview; }
    bool previewsAreSame() const override { return m_smallSourceIndex == m_largeSourceIndex; }
    bool readsFile() const override { return false; }

    const QList<AbstractItemPreviewSource>& sources() const { return m_sources; }

public slots:
    // With no usable source, finished() comes before this returns.
    void generate() override;

private slots:
    void onGeneratorFinished(AbstractError error);

private:
    int closestSourceIndex(const QSize& target) const;
    void startFetch(int sourceIndex);

    QSize m_smallSize;
    QSize m_largeSize;
    QList<AbstractItemPreviewSource> m_sources;
    QSharedPointer<AbstractDownloadsSimpleFactory> m_factory;
    int m_smallSourceIndex = -1;
    AbstractItemPreview m_smallPreview;
    int m_largeSourceIndex = -1;
    AbstractItemPreview m_largePreview;
    QHash<AbstractItemPreviewFromWwwGenerator*, int> m_runningFetches;
    AbstractError m_lastError;
};
