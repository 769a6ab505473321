/*
 * Turns the signals of the senders it watches into text lines that a test can compare with a list.
 * Each watched signal gets a connection that formats its arguments by type and appends one line,
 * and take() hands the lines over and leaves none.
 */
#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <utility>

// Records signals as "name(args)" in emission order. Id lists are printed
// sorted unless asked otherwise, so that hash order does not matter.
class SignalLog : public QObject
{
public:
    QStringList lines;
    bool sortLists = true;

    template <typename Sender, typename... Args>
    void watch(Sender* sender, void (Sender::*signal)(Args...), const char* name)
    {
        // The direct connection adds the line before the emit returns, so line order is emission
        // order across signals.
        connect(sender, signal, this, [this, name](Args... args) {
            QStringList parts;
            (parts.append(format(args, sortLists)), ...);
            lines.append(QString::fromLatin1(name) + "(" + parts.join(";") + ")");
        }, Qt::DirectConnection);
    }

    QStringList take() { return std::exchange(lines, {}); }

private:
    static QString format(const QList<qint64>& ids, bool sortLists)
    {
        QList<qint64> sorted = ids;
        if (sortLists)
            std::sort(sorted.begin(), sorted.end());
        QStringList parts;
        for (qint64 id : sorted)
            parts.append(QString::number(id));
        return parts.join(",");
    }
    static QString format(qint64 id, bool) { return QString::number(id); }
    static QString format(bool value, bool) { return value ? "true" : "false"; }
};
