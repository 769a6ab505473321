#pragma once

#include "app/qt/abstracterror.h"
#include "qt/preview/abstractitempreview.h"

#include <QObject>

// Makes the small and the large preview image of one download. Idle until
// generate(), idle again after finished(); the images stay readable until the
// generator is deleted.
class AbstractItemPreviewsGenerator : public QObject
{
    Q_OBJECT

public:
    explicit AbstractItemPreviewsGenerator(QObject* parent = nullptr);
    ~AbstractItemPreviewsGenerator() override;

    virtual const AbstractItemPreview& smallPreview() const = 0;
    virtual const AbstractItemPreview& largePreview() const = 0;
    // The small image is the large one and needs no item of its own.
    virtual bool previewsAreSame() const = 0;
    // Made of a downloaded file (not of pictures its site announces): a failed
    // run then counts as tried.
    virtual bool readsFile() const = 0;

signals:
    void finished(AbstractError error);

public slots:
    // Does nothing while a run is under way.
    virtual void generate() = 0;
};
