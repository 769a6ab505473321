#pragma once

#include <QObject>
#include <QString>

// Holds the password a server checks connections against.
class QtAbstractPasswordKeeper : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractPasswordKeeper(QObject* parent = nullptr);

    virtual QString password() const = 0;

public slots:
    virtual void setPassword(QString password) = 0;

signals:
    void changed();
};
