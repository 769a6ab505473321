#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <utility>

// (setting name, value) pairs; registered as "QtStringsPairVector" so that
// queued settings signals can carry it.
using QtStringsPairVector = QList<std::pair<QString, QString>>;
