/*
 * Defines the virtual destructor that lets a factory be deleted through its interface.
 */
#include "qt/preview/abstractitempreviewsgeneratorsfactory.h"

AbstractItemPreviewsGeneratorsFactory::~AbstractItemPreviewsGeneratorsFactory() = default;
