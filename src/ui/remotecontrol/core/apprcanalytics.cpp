/*
 * Turns the end of a connection attempt into one analytics event, with the error flattened into
 * plain parameters.
 */
#include "apprcanalytics.h"

#include "app/qt/qtabstractanalytics.h"

void appendAnalyticsErrorParams(QVariantHash& params, const AbstractError& error)
{
    // Present in both cases, so successes and failures can be counted by one key; code 0 adds
    // nothing else.
    params.insert(QStringLiteral("has_error"), error.code != 0);
    if (error.code == 0)
        return;
    params.insert(QStringLiteral("error_code"), error.code);
    params.insert(QStringLiteral("error_category"), QString::fromStdString(error.category));
    params.insert(QStringLiteral("error_source"), QString::fromStdString(error.source));
    params.insert(QStringLiteral("error_description"), QString::fromStdString(error.description));
}

AppRcAnalytics::AppRcAnalytics(QWeakPointer<QtAbstractAnalytics> sink, QObject* parent)
    : QObject(parent), m_sink(std::move(sink))
{
}

void AppRcAnalytics::connectingFinished(bool isClient, const AbstractError& error)
{
    // The strong reference keeps the sink alive until the event is logged; if it is already gone,
    // the event is dropped.
    const auto sink = m_sink.toStrongRef();
    if (!sink)
        return;
    QVariantHash params{{QStringLiteral("remote_control_event"), QStringLiteral("connecting_finished")},
                        {QStringLiteral("is_client"), isClient}};
    appendAnalyticsErrorParams(params, error);
    sink->logEvent(QStringLiteral("remote_control"), params);
}
