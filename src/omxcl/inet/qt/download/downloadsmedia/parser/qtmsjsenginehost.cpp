/*
 * Carries calls and results between the host's thread and one script engine that lives on another
 * thread. start() queues the making of the engine there, and onStarted() takes its pointer over on
 * the host's side. Questions go through ask(), which queues a call and blocks on a semaphore for a
 * bounded time, while parse requests are queued without waiting and come back as signals. Shared
 * joins the two sides: its mutex guards the engine pointer and the unanswered question.
 */
#include "qtmsjsenginehost.h"

#include "abstractdownloadmoduleapphelper.h"
#include "app/qt/qtcloneableobject.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "qtapplogstream.h"
#include "qtmsjsengine.h"
#include "qt/js/qtjsguardedpost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

namespace {
// Past this a thread that does not end at shutdown is left to the process's end.
constexpr int kStopWaitMs = 5000;
}

// Held by both the asker and the queued call, so a call that ends after the asker gave up still
// writes to live memory.
struct QtMsJsEngineHost::Answer
{
    QSemaphore done;
    QVariant value;
};

// What the plug-in thread reaches of the host: the host may be gone by the
// time an answer arrives, so the thread posts only through this.
struct QtMsJsEngineHost::Shared
{
    explicit Shared(QtMsJsEngineHost* host) : host(host), toHost(host) {}

    // Does not keep the host alive: it is dereferenced just inside functions given to toHost,
    // which the host's destructor clears first.
    QtMsJsEngineHost* const host;
    QtJsGuardedPost toHost;
    QMutex mutex;
    QtMsJsEngine* engine = nullptr;

    void post(std::function<void(QtMsJsEngineHost&)> fn)
    {
        toHost.post([target = host, fn = std::move(fn)] { fn(*target); });
    }
    // The lock is held across the call, so the finished handler in start() cannot take the engine
    // away and delete it in between.
    void interrupt()
    {
        QMutexLocker lock(&mutex);
        if (engine)
            engine->setInterrupted(true);
    }
};

QtMsJsEngineHost::QtMsJsEngineHost(EngineMaker makeEngine, QWeakPointer<AbstractNetworkAccessChief> chief,
                                   QWeakPointer<QtCloneableObject> app, const QString& consolePrefix, QObject* parent)
    : QObject(parent), m_makeEngine(std::move(makeEngine)), m_chief(std::move(chief)), m_consolePrefix(consolePrefix),
      m_shared(std::make_shared<Shared>(this))
{
    // Zero or less keeps the default of 1000 ms; 250, say, makes a question wait 250 ms.
    const int wait = AbstractDownloadModuleAppHelper(app.toStrongRef()).pluginsAnswerWaitMs();
    if (wait > 0)
        m_answerWait = std::chrono::milliseconds(wait);
}

QtMsJsEngineHost::~QtMsJsEngineHost()
{
    // Cleared before the waiting below, so that late results do not reach a host being destroyed.
    m_shared->toHost.clear();
    if (!m_thread)
        return;
    // quit() takes effect once control is back in the thread's event loop, so a running script has
    // to return first.
    m_thread->quit();
    // A script that runs is stopped; one that waits on this thread for an
    // answer (the proxies) gets it here, so the thread can end.
    const auto chief = m_chief.toStrongRef();
    // Qt lets posted events be sent only from the receiver's own thread, so a chief on another
    // thread is left to that thread's loop.
    QObject* answering = chief && chief->thread() == QThread::currentThread() ? chief.data() : nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!m_thread->wait(20)) {
        // Repeated each turn of about 20 ms, since the engine may have been stored in Shared after
        // an earlier turn.
        m_shared->interrupt();
        if (answering)
            QCoreApplication::sendPostedEvents(answering, QEvent::MetaCall);
        if (waited.elapsed() > kStopWaitMs) {
            OMX_LOG_DEFAULT << "[QtMsJsEngineHost]: " << m_consolePrefix << "the plug-in's thread did not end";
            // The thread must lose its parent here: the QObject destructor would otherwise delete
            // a QThread that still runs, which aborts the process.
            connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
            m_thread->setParent(nullptr);
            return;
        }
    }
    delete m_thread;
}

void QtMsJsEngineHost::start()
{
    if (m_thread)
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Plugin"));
    // The engine records the stack of the thread that makes it: it is made there.
    auto* anchor = new QObject;
    // The anchor lives on the new thread and gives the queued call a target before there is an
    // engine. It has no parent, as Qt does not move an object that has one.
    anchor->moveToThread(m_thread);
    const std::shared_ptr<Shared> shared = m_shared;
    // Runs directly on the ending thread, so the engine is deleted where it was made. The pointer
    // is emptied under the lock first, so interrupt() finds either a live engine or null.
    connect(
        m_thread, &QThread::finished, anchor,
        [shared, anchor] {
            QtMsJsEngine* engine = nullptr;
            {
                QMutexLocker lock(&shared->mutex);
                std::swap(engine, shared->engine);
            }
            delete engine;
            anchor->deleteLater();
        },
        Qt::DirectConnection);
    m_thread->start();

    // Read here on the caller's thread: a limit set after start() has no effect, and 0 leaves the
    // engine's own setting alone.
    const auto limit = m_callLimit;
    QMetaObject::invokeMethod(
        anchor,
        [=, this] {
            QtMsJsEngine* engine = m_makeEngine();
            if (limit.count() > 0)
                engine->setScriptCallLimit(limit);
            // The relay runs on the engine's thread; the inner lambda copies the arguments because
            // the references end with the signal.
            connect(engine, &QtMsJsEngine::parseMsPageFinished, engine,
                    [shared](int id, const QString& json, const QString& report, const AbstractError& error,
                             bool isParseError) {
                        shared->post([=](QtMsJsEngineHost& host) {
                            emit host.parseMsPageFinished(id, json, report, error, isParseError);
                        });
                    });
            connect(engine, &QtMsJsEngine::disabled, engine, [shared](const AbstractError& error) {
                shared->post([=](QtMsJsEngineHost& host) {
                    // Set before the signal, so a listener already sees isDisabled() as true. It
                    // stops questions; parse requests are still passed on.
                    host.m_disabled = true;
                    emit host.disabled(error);
                });
            });
            {
                // Stored before initialize(), so that interrupt() also reaches a script that hangs
                // while the plug-in is loading.
                QMutexLocker lock(&shared->mutex);
                shared->engine = engine;
            }
            const AbstractError error = engine->initialize();
            shared->post([=](QtMsJsEngineHost& host) { host.onStarted(engine, error); });
        },
        Qt::QueuedConnection);
}

// After an error m_engine stays null, so questions give an empty answer and parse requests fail at
// once.
void QtMsJsEngineHost::onStarted(QtMsJsEngine* engine, const AbstractError& error)
{
    if (!error.isError())
        m_engine = engine;
    // Keep this the last step: a listener may release the last reference to the host during the
    // signal, as the engine manager does on an error.
    emit ready(error);
}

// Returns an invalid QVariant when there is no answer, which callers turn into false or 0. Must
// not be called on the engine's thread, which would wait for itself until the time ran out. A
// negative wait has no bound in Qt.
QVariant QtMsJsEngineHost::ask(const QString& what, std::chrono::milliseconds wait,
                               std::function<QVariant(QtMsJsEngine&)> call)
{
    if (!m_engine || m_disabled)
        return {};
    // The plug-in still owes the answer to an earlier question: asking again would only queue behind it.
    {
        // Modules may be asked from more than one thread.
        QMutexLocker lock(&m_shared->mutex);
        // With a 1000 ms wait and a plug-in that answers after 3000 ms, a question at 2000 ms
        // returns empty at once; one at 3500 ms drops the late answer and is asked normally.
        if (m_unanswered) {
            if (m_unanswered->done.available() == 0)
                return {};
            m_unanswered.reset();
        }
    }
    auto answer = std::make_shared<Answer>();
    QtMsJsEngine* engine = m_engine;
    QMetaObject::invokeMethod(
        engine,
        [engine, answer, call = std::move(call)] {
            // The value must be written before the release, which is what lets the asker read it.
            answer->value = call(*engine);
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (answer->done.tryAcquire(1, int(wait.count())))
        return answer->value;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_unanswered = answer;
    }
    OMX_LOG_DEFAULT << "[QtMsJsEngineHost]: " << m_consolePrefix << what << " gave no answer within "
                    << int(wait.count()) << " ms: taken as no";
    return {};
}

bool QtMsJsEngineHost::isSupportedSource(const QUrl& url, bool isVideoList)
{
    return ask(QStringLiteral("qtJsIsSupportedSource"), m_answerWait,
               [=](QtMsJsEngine& e) { return QVariant(e.isSupportedSource(url, isVideoList)); })
        .toBool();
}

bool QtMsJsEngineHost::isPossiblySupportedSource(const QUrl& url, const QString& contentType, qint64 resourceSize,
                                                 bool isVideoList)
{
    return ask(QStringLiteral("qtJsIsPossiblySupportedSource"), m_answerWait,
               [=](QtMsJsEngine& e) {
                   return QVariant(e.isPossiblySupportedSource(url, contentType, resourceSize, isVideoList));
               })
        .toBool();
}

// A result of 0 may be the plug-in's own or stand for no answer.
int QtMsJsEngineHost::supportedSourceCheckPriority(bool isVideoList)
{
    return ask(QStringLiteral("qtJsSupportedSourceCheckPriority"), m_answerWait,
               [=](QtMsJsEngine& e) { return QVariant(e.supportedSourceCheckPriority(isVideoList)); })
        .toInt();
}

int QtMsJsEngineHost::minIntevalBetweenQueryInfoDownloads(bool isVideoList)
{
    return ask(QStringLiteral("qtJsMinIntevalBetweenQueryInfoDownloads"), m_answerWait,
               [=](QtMsJsEngine& e) { return QVariant(e.minIntevalBetweenQueryInfoDownloads(isVideoList)); })
        .toInt();
}

bool QtMsJsEngineHost::overrideUrlPolicy(const QUrl& url, bool isVideoList)
{
    return ask(QStringLiteral("qtJsOverrideUrlPolicy"), m_answerWait,
               [=](QtMsJsEngine& e) { return QVariant(e.overrideUrlPolicy(url, isVideoList)); })
        .toBool();
}

// The result becomes a QVariant on the engine's thread, before it crosses over. An evaluation that
// times out also holds back later questions until it ends.
QVariant QtMsJsEngineHost::evaluate(const QString& code, std::chrono::milliseconds wait)
{
    return ask(QStringLiteral("an evaluation"), wait,
               [=](QtMsJsEngine& e) { return e.evaluate(code).toVariant(); });
}

void QtMsJsEngineHost::parseMsPage(int requestId, bool interactive, const QString& url,
                                   const QList<QNetworkCookie>& cookies, int webBrowser, const QString& userAgent,
                                   bool isVideoList)
{
    if (!m_engine) {
        // Emitted before this call returns, so the caller must be ready for the answer to
        // requestId beforehand.
        emit parseMsPageFinished(requestId, QString(), QStringLiteral("{\"reason\" : \"no engine\"}"),
                                 genericError(2, "qtmsjsenginehost,parse"), true);
        return;
    }
    QtMsJsEngine* engine = m_engine;
    QMetaObject::invokeMethod(
        engine,
        [=] { engine->parseMsPage(requestId, interactive, url, cookies, webBrowser, userAgent, isVideoList); },
        Qt::QueuedConnection);
}

// Queued like the parse itself: it does not break into a running script, and without an engine it
// does nothing.
void QtMsJsEngineHost::abortParseMsPage(int requestId)
{
    if (QtMsJsEngine* engine = m_engine)
        QMetaObject::invokeMethod(engine, [=] { engine->abortParseMsPage(requestId); }, Qt::QueuedConnection);
}
