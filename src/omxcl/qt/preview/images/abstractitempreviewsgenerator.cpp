/*
 * Defines the base's constructor, which passes the parent to QObject, and its destructor.
 */
#include "qt/preview/images/abstractitempreviewsgenerator.h"

AbstractItemPreviewsGenerator::AbstractItemPreviewsGenerator(QObject* parent) : QObject(parent)
{
}

AbstractItemPreviewsGenerator::~AbstractItemPreviewsGenerator() = default;
