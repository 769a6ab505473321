#pragma once

#include <QObject>

// Texts by id for texts that stand in no QML file (App.hstrings); this build has none.
class CppQmlHiddenStrings : public QObject
{
    Q_OBJECT
public:
    explicit CppQmlHiddenStrings(QObject* parent = nullptr);

    Q_INVOKABLE QString s(const QString& id) const;
};
