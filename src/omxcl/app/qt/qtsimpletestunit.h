/*
 * Declares a test unit made from an id and a callable, which reports only through the three
 * functions it is handed.
 */
#pragma once

#include <functional>

#include "qtabstracttestunit.h"

// A test whose body is a function run entirely inside start().
class QtSimpleTestUnit : public QtAbstractTestUnit
{
    Q_OBJECT
public:
    using Log = std::function<void(const QString& text, LogRecordCategory category)>;
    using SetFlag = std::function<void(bool)>;
    using Body = std::function<void(const Log& log, const SetFlag& setHasErrors, const SetFlag& setHasFatalErrors)>;

    QtSimpleTestUnit(const QString& uid, const Body& body, bool introvert = false, QObject* parent = nullptr);

    QString uid() const override { return m_uid; }
    bool isIntrovert() const override { return m_introvert; }

public slots:
    // Blocks the caller until the body returns.
    void start() override;

private:
    QString m_uid;
    // May be empty; start() then logs an error and marks the unit as having errors.
    Body m_body;
    bool m_introvert;
};
