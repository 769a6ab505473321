#pragma once

#include <QObject>
#include <QString>

// The script object a parser hands its answer to.
class QtMsJsParserResultsReceiver : public QObject
{
    Q_OBJECT
public:
    explicit QtMsJsParserResultsReceiver(QObject* parent = nullptr);

signals:
    void msParseFinished(int requestId, bool succeeded, bool isParseError, bool isAdditionalActionsRequiredError,
                         QString result, QString errorReportData);
};
