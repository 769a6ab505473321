/*
 * Ties a result to its task and clears the error; the createProcess part stays as it was.
 */
#include "qt/admintasksprocessor/admintaskprocessor.h"

void AdminTaskProcessor::beginResult(const AdminTask& task)
{
    m_result.type = task.type;
    m_result.id = task.id;
    m_result.error.clear();
}
