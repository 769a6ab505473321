#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

// One self-test: started once, reports progress and errors, and logs lines
// that its parent passes on with the test's uid in front.
class QtAbstractTestUnit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasErrors READ hasErrors NOTIFY hasErrorsChanged)
public:
    enum LogRecordCategory { Error = 0, Warning = 1, Info = 2 };
    Q_ENUM(LogRecordCategory)

    explicit QtAbstractTestUnit(QObject* parent = nullptr);

    bool running() const { return m_running; }
    int progress() const { return m_progress; }
    bool hasErrors() const { return m_hasErrors; }
    // Errors that make the tests after this one pointless.
    bool hasFatalErrors() const { return m_hasFatalErrors; }

    // The name in front of this test's lines in its parent's log.
    virtual QString uid() const = 0;
    // An introvert test starts only when none of its siblings is in progress.
    virtual bool isIntrovert() const;

public slots:
    virtual void start() = 0;
    virtual void stop();

signals:
    void runningChanged();
    void progressChanged();
    void hasErrorsChanged();
    void log(QString text, QtAbstractTestUnit::LogRecordCategory category);

protected:
    void setRunning(bool running);
    void setHasErrors(bool hasErrors);
    // Percent; values outside 0..100 are ignored.
    void setProgress(int progress);
    void setHasFatalErrors(bool hasFatalErrors);

private:
    bool m_running = false;
    int m_progress = 0;
    bool m_hasErrors = false;
    bool m_hasFatalErrors = false;
};
