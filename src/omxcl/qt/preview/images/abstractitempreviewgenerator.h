/*
 * Interface of a maker of a single preview: generate() starts the work, finished() reports its
 * end, and preview() then gives the result.
 */
#pragma once

#include "app/qt/abstracterror.h"
#include "qt/preview/abstractitempreview.h"

#include <QObject>

// Makes one preview image.
class AbstractItemPreviewGenerator : public QObject
{
    Q_OBJECT

public:
    explicit AbstractItemPreviewGenerator(QObject* parent = nullptr);
    ~AbstractItemPreviewGenerator() override;

    virtual const AbstractItemPreview& preview() const = 0;

signals:
    // Can be emitted from inside generate(), so connect before calling that.
    void finished(AbstractError error);

public slots:
    virtual void generate() = 0;
};
