/*
 * Runs the event loop in five short rounds, so queued work can finish.
 */
#include "uicontractengine.h"

#include <QCoreApplication>
#include <QTest>

UiContractEngine::~UiContractEngine() = default;

void UiContractEngine::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}
