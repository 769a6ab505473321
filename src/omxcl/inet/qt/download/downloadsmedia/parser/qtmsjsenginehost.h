#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>
#include <QVariant>
#include <QWeakPointer>
#include <chrono>
#include <functional>
#include <memory>

class AbstractNetworkAccessChief;
class QThread;
class QtCloneableObject;
class QtMsJsEngine;

// One plug-in's script engine on a thread of its own, seen from the thread
// that runs the downloads: a script that hangs or loops holds its own thread,
// never this one. Questions wait for their answer at most a short bound.
class QtMsJsEngineHost : public QObject
{
    Q_OBJECT
public:
    // makeEngine runs on the engine's thread: the engine is made there.
    using EngineMaker = std::function<QtMsJsEngine*()>;
    QtMsJsEngineHost(EngineMaker makeEngine, QWeakPointer<AbstractNetworkAccessChief> chief,
                     QWeakPointer<QtCloneableObject> app, const QString& consolePrefix, QObject* parent = nullptr);
    ~QtMsJsEngineHost() override;

    // Starts the thread and makes the engine there; ready() follows.
    void start();
    bool isReady() const { return m_engine != nullptr; }

    int nextParseRequestId() { return m_nextRequestId++; }
    bool isSupportedSource(const QUrl& url, bool isVideoList);
    bool isPossiblySupportedSource(const QUrl& url, const QString& contentType, qint64 resourceSize, bool isVideoList);
    int supportedSourceCheckPriority(bool isVideoList);
    int minIntevalBetweenQueryInfoDownloads(bool isVideoList);
    bool overrideUrlPolicy(const QUrl& url, bool isVideoList);
    bool isDisabled() const { return m_disabled; }

    // How long a question waits for the plug-in's answer before it is taken as no.
    static constexpr std::chrono::milliseconds kDefaultAnswerWait{1000};
    void setAnswerWait(std::chrono::milliseconds wait) { m_answerWait = wait; }
    // The script call bound of the engine; before start().
    void setScriptCallLimit(std::chrono::milliseconds limit) { m_callLimit = limit; }
    // The value of code run in the engine, waited for at most `wait`: for checks.
    QVariant evaluate(const QString& code, std::chrono::milliseconds wait = std::chrono::milliseconds(30000));

public slots:
    void parseMsPage(int requestId, bool interactive, const QString& url, const QList<QNetworkCookie>& cookies,
                     int webBrowser, const QString& userAgent, bool isVideoList);
    void abortParseMsPage(int requestId);

signals:
    void ready(AbstractError error);
    void parseMsPageFinished(int requestId, QString json, QString errorReportData, AbstractError error,
                             bool isParseError);
    void disabled(AbstractError error);

private:
    struct Answer;
    struct Shared;
    QVariant ask(const QString& what, std::chrono::milliseconds wait, std::function<QVariant(QtMsJsEngine&)> call);
    void onStarted(QtMsJsEngine* engine, const AbstractError& error);

    const EngineMaker m_makeEngine;
    QWeakPointer<AbstractNetworkAccessChief> m_chief;
    const QString m_consolePrefix;
    std::chrono::milliseconds m_answerWait = kDefaultAnswerWait;
    std::chrono::milliseconds m_callLimit{0};
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    // Lives on m_thread; valid until the thread ends.
    QtMsJsEngine* m_engine = nullptr;
    // A question the plug-in has not answered yet: until it does, the next are no at once.
    std::shared_ptr<Answer> m_unanswered;
    int m_nextRequestId = 1;
    bool m_disabled = false;
};
