#pragma once

#include <QString>

// Short texts for sizes, speeds and progress ("1.50 KB", "2.5 M/s", "5 / 10 MB").
// Pure apart from the default locale and the translations: any thread may call them.
QString bytesAsText(qint64 value, bool shortUnits, bool compactDecimals, bool speed);
QString bytesProgressAsText(qint64 done, qint64 total, bool shortUnits, bool compactDecimals);
