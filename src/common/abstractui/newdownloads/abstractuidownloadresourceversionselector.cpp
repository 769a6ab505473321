/*
 * Supplies construction and destruction for an abstract QObject base; the version data itself
 * comes from derived classes.
 */
#include "abstractuidownloadresourceversionselector.h"

AbstractUiDownloadResourceVersionSelector::AbstractUiDownloadResourceVersionSelector(QObject* parent)
    : QObject(parent)
{
}

AbstractUiDownloadResourceVersionSelector::~AbstractUiDownloadResourceVersionSelector() = default;
