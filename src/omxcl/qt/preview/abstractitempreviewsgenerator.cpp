/*
 * Holds the out-of-line constructor and destructor of the generator base; the parent goes to
 * QObject.
 */
#include "qt/preview/abstractitempreviewsgenerator.h"

AbstractItemPreviewsGenerator::AbstractItemPreviewsGenerator(QObject* parent) : QObject(parent)
{
}

AbstractItemPreviewsGenerator::~AbstractItemPreviewsGenerator() = default;
