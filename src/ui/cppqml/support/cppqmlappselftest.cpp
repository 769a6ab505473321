/*
 * Gives QML a root test unit and its log model as plain QObject pointers, and flattens the log
 * into text for the clipboard. Both objects are watched through QPointer and not owned, so the
 * getters return null once they are destroyed. The text is built anew at each copy, so it holds
 * the rows present at that moment.
 */
#include "cppqmlappselftest.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

namespace {
// The log model's roles: text, and the category (0 error, 1 warning, 2 information).
constexpr int kTextRole = Qt::UserRole + 1;
constexpr int kCategoryRole = Qt::UserRole + 2;
} // namespace

CppQmlAppSelfTest::CppQmlAppSelfTest(QObject* rootTestUnit, QAbstractItemModel* logModel, QObject* parent)
    : QObject(parent), m_test(rootTestUnit), m_log(logModel)
{
}

QObject* CppQmlAppSelfTest::test() const
{
    return m_test;
}

QObject* CppQmlAppSelfTest::log() const
{
    return m_log;
}

QString CppQmlAppSelfTest::logText() const
{
    if (!m_log)
        return {};
    QStringList lines;
    for (int row = 0; row < m_log->rowCount(); ++row) {
        const QModelIndex index = m_log->index(row, 0);
        QString prefix;
        // A row without a category reads as 0 and gets "[E]", since toInt() of an invalid QVariant
        // is 0; a value such as 3 gets no prefix.
        switch (index.data(kCategoryRole).toInt()) {
        case 0: prefix = QStringLiteral("[E]"); break;
        case 1: prefix = QStringLiteral("[W]"); break;
        case 2: prefix = QStringLiteral("[I]"); break;
        default: break;
        }
        lines.append(prefix + index.data(kTextRole).toString());
    }
    return lines.join(QLatin1Char('\n'));
}

void CppQmlAppSelfTest::copyLogToClipboard()
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(logText());
}
