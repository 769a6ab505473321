/*
 * Reports a stored error as the outcome of each generate call, without reading a file; readsFile
 * returns the flag given at construction.
 */
#include "qt/preview/abstractitempreviewsfailinggenerator.h"

AbstractItemPreviewsFailingGenerator::AbstractItemPreviewsFailingGenerator(AbstractError error, bool readsFile,
                                                                           QObject* parent)
    : AbstractItemPreviewsGenerator(parent), m_error(std::move(error)), m_readsFile(readsFile)
{
}

AbstractItemPreviewsFailingGenerator::~AbstractItemPreviewsFailingGenerator() = default;

void AbstractItemPreviewsFailingGenerator::generate()
{
    emit finished(m_error);
}
