#pragma once

#include <QDateTime>
#include <QString>

#include "inet/qt/download/abstractdownloadresourceversionselector.h"

// The common base through which a media download holds its versions, from
// either result form of the site parsers.
class MsMediaResourceVersionsSelector : public AbstractDownloadResourceVersionSelector
{
    Q_OBJECT

public:
    explicit MsMediaResourceVersionsSelector(QObject* parent = nullptr);
    ~MsMediaResourceVersionsSelector() override;

    // The media's date: eight digits (when tried), ISO 8601, RFC 2822 without a
    // trailing " UT" or " GMT", Qt's text form; invalid when none reads.
    static QDateTime mediaDateFromText(const QString& text, bool tryEightDigits);
};
