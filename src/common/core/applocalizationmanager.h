#pragma once

#include <QLocale>
#include <QMutex>
#include <QObject>

// The locale the program's texts use now; read from any thread.
class AppLocalizationManager : public QObject
{
    Q_OBJECT
public:
    explicit AppLocalizationManager(QObject* parent = nullptr);

    QLocale locale() const;
    void setLocale(const QLocale& locale);

private:
    mutable QMutex m_mutex;
    QLocale m_locale;
};
