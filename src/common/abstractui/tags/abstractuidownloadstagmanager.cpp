/*
 * Fixes a tag's id and read-only mark at construction and leaves everything else to subclasses.
 */
#include "tags/abstractuidownloadstagmanager.h"

AbstractUiDownloadsTagManager::AbstractUiDownloadsTagManager(int id, bool readOnly, QObject* parent)
    : QObject(parent), m_id(id), m_readOnly(readOnly)
{
}

AbstractUiDownloadsTagManager::~AbstractUiDownloadsTagManager() = default;
