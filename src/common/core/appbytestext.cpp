/*
 * Formats byte counts as short translated texts. A count is scaled to a number and a unit step,
 * the number is printed with as many decimals as its size calls for, and the step picks the
 * translated format around it. The progress text brings both counts to the same step first, so
 * that one unit serves both.
 */
#include "appbytestext.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace {
constexpr int MaxStep = 4;

struct Scaled
{
    double number = 0;
    int step = 0;
};

// The threshold is 1000, not 1024, so that no text needs four digits before a unit.
Scaled scale(qint64 value)
{
    Scaled s{static_cast<double>(value), 0};
    // 1536 bytes becomes 1.5 at step 1, which is KB. The step bound keeps the index inside the
    // format table, so beyond TB the number just grows.
    while (s.number > 1000 && s.step < MaxStep) {
        s.number /= 1024;
        ++s.step;
    }
    return s;
}

QString numberText(double x, bool decimalsWanted, bool compactDecimals)
{
    int decimals = 0;
    // Values below 0.01 get no decimals and print as "0"; 1.5 prints as "1.50", or "1.5" when
    // compact.
    if (decimalsWanted && x >= 0.01) {
        if (compactDecimals)
            decimals = x < 10 ? 1 : 0;
        else
            decimals = x < 10 ? 2 : (x < 100 ? 1 : 0);
    }
    // QString::number() writes a point in every locale, so the zero endings are cut before the
    // locale's own point goes in.
    QString text = QString::number(x, 'f', decimals);
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    else if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString unitFormat(int step, bool shortUnits, bool speed)
{
    // Spelled out so that the translation tools find every text.
    static const char* const formats[2][2][MaxStep + 1] = {
        {{QT_TRANSLATE_NOOP("QObject", "%1 B"), QT_TRANSLATE_NOOP("QObject", "%1 KB"), QT_TRANSLATE_NOOP("QObject", "%1 MB"),
          QT_TRANSLATE_NOOP("QObject", "%1 GB"), QT_TRANSLATE_NOOP("QObject", "%1 TB")},
         {QT_TRANSLATE_NOOP("QObject", "%1 B"), QT_TRANSLATE_NOOP("QObject", "%1 K"), QT_TRANSLATE_NOOP("QObject", "%1 M"),
          QT_TRANSLATE_NOOP("QObject", "%1 G"), QT_TRANSLATE_NOOP("QObject", "%1 T")}},
        {{QT_TRANSLATE_NOOP("QObject", "%1 B/s"), QT_TRANSLATE_NOOP("QObject", "%1 KB/s"), QT_TRANSLATE_NOOP("QObject", "%1 MB/s"),
          QT_TRANSLATE_NOOP("QObject", "%1 GB/s"), QT_TRANSLATE_NOOP("QObject", "%1 TB/s")},
         {QT_TRANSLATE_NOOP("QObject", "%1 B/s"), QT_TRANSLATE_NOOP("QObject", "%1 K/s"), QT_TRANSLATE_NOOP("QObject", "%1 M/s"),
          QT_TRANSLATE_NOOP("QObject", "%1 G/s"), QT_TRANSLATE_NOOP("QObject", "%1 T/s")}},
    };
    return QCoreApplication::translate("QObject", formats[speed ? 1 : 0][shortUnits ? 1 : 0][step]);
}
} // namespace

QString bytesAsText(qint64 value, bool shortUnits, bool compactDecimals, bool speed)
{
    if (value < 0)
        return {};
    const Scaled s = scale(value);
    return unitFormat(s.step, shortUnits, speed).arg(numberText(s.number, true, compactDecimals));
}

QString bytesProgressAsText(qint64 done, qint64 total, bool shortUnits, bool compactDecimals)
{
    // Equal counts need one text only; two negative ones give an empty string.
    if (done == total)
        return bytesAsText(total, shortUnits, compactDecimals, false);
    if (total < 0 || (total == 0 && done > 0))
        return bytesAsText(done, shortUnits, compactDecimals, false) + QLatin1String(" / ") + QChar(0x2014);

    Scaled d = scale(done);
    Scaled t = scale(total);
    // For 500 KB of 2 MB the done part goes from 500 at step 1 to 0.488 at step 2, and the text
    // reads "0.49 / 2 MB".
    while (d.step < t.step) {
        d.number /= 1024;
        ++d.step;
    }
    while (t.step < d.step) {
        t.number /= 1024;
        ++t.step;
    }
    // Decimals are dropped from the done part once the whole digits tell enough: 5.2 of 10 MB
    // reads "5 / 10 MB", while 1.5 of 2.5 MB keeps its decimals.
    const bool wholeLeft = std::floor(d.number) < std::floor(t.number)
                           && (d.number >= 10 || (d.number >= 1 && t.number >= 10));
    return numberText(d.number, !wholeLeft, compactDecimals) + QLatin1String(" / ")
           + unitFormat(t.step, shortUnits, false).arg(numberText(t.number, true, compactDecimals));
}
