#pragma once

// A media download whose parse asks the test for the versions, and the
// selector it fills: the media tests and the engine's child-downloads tests
// run the real media download through it.

#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/media/abstractmediadownload.h"

#include <QSharedPointer>
#include <QTimer>
#include <functional>

class MediaTestSelector : public AbstractDownloadResourceVersionSelector
{
public:
    QList<CompositeVersion>& versions() { return m_versions; }
    void setDate(const QDateTime& date) { m_date = date; }
};

// Parses by asking the test for the versions, one event-loop turn later.
class TestMediaDownload : public AbstractMediaDownload
{
    Q_OBJECT
public:
    using Parser = std::function<AbstractError(MediaTestSelector&)>;
    using AbstractMediaDownload::AbstractMediaDownload;

    Parser parser;
    int parses = 0;
    int aborts = 0;
    QSharedPointer<MediaTestSelector> selector;

    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override { return selector; }

protected:
    void startParse() override
    {
        setRunning(Parsing);
        ++parses;
        const int generation = ++m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_generation)
                return;
            auto s = QSharedPointer<MediaTestSelector>::create();
            const AbstractError error = parser(*s);
            if (error.code == 0)
                selector = s;
            onParseFinished(error, false);
        });
    }
    void abortParse() override
    {
        ++aborts;
        ++m_generation;
    }

private:
    int m_generation = 0;
};
