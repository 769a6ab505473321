#pragma once

#include <QList>
#include <QString>
#include <QVariantHash>
#include <QVariantList>

class AbstractUiDownloadResourceVersionSelector;

// One version a download being built is offered in, as it travels:
// "fileType", "format", "quality", "size", "lng", "fps".
struct UiResourceVersion
{
    int fileType = 0;
    QString format;
    QString quality;
    qint64 size = 0;
    QString language;
    int fps = 0;

    QVariantHash toVariantHash() const;
    static UiResourceVersion fromVariantHash(const QVariantHash& hash);
    bool operator==(const UiResourceVersion&) const = default;
};

QVariantList uiResourceVersionsToVariantList(const QList<UiResourceVersion>& versions);
// An element that is no map reads as a version of zeros and empty texts.
QList<UiResourceVersion> uiResourceVersionsFromVariantList(const QVariantList& list);
// Through the selector's operations; none for a null selector.
QList<UiResourceVersion> uiResourceVersionsOf(AbstractUiDownloadResourceVersionSelector* selector);
