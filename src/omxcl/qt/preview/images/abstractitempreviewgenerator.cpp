/*
 * Hands the parent to QObject and defines the base's virtual destructor.
 */
#include "qt/preview/images/abstractitempreviewgenerator.h"

AbstractItemPreviewGenerator::AbstractItemPreviewGenerator(QObject* parent) : QObject(parent)
{
}

AbstractItemPreviewGenerator::~AbstractItemPreviewGenerator() = default;
