#pragma once

#include <QObject>

// The plain common base of the network consumer tree.
class QtObj : public QObject
{
    Q_OBJECT
public:
    explicit QtObj(QObject* parent = nullptr);
};
