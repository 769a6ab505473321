#pragma once

#include <QObject>
#include <QStringList>

// A list of strings that reports, when it is replaced, which strings came and went.
class QtStringList : public QObject
{
    Q_OBJECT
public:
    explicit QtStringList(const QStringList& list = {}, QObject* parent = nullptr);

    QStringList list() const { return m_list; }

public slots:
    // Replaces the list without working out a difference.
    void reset(const QStringList& list);
    // Replaces the list; signals only when the contents differ as sets.
    void set(const QStringList& list);

signals:
    void wasReset();
    void changed(QStringList added, QStringList removed);

private:
    QStringList m_list;
};
