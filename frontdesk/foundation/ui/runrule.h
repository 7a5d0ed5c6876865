#pragma once

#include <QString>

#include <functional>
#include <type_traits>

/**
 * Runs a rule of a form's handler and shows what stops it: its refusal or its database error
 * (StorageError) in the information box. True when the rule returned no refusal.
 */
bool RunRule(const std::function<QString()> &rule);

/**
 * Runs a step that refuses nothing (a read, a write) and shows its database error in the
 * information box. True when it ran through.
 */
template<typename Step, std::enable_if_t<std::is_void_v<std::invoke_result_t<Step &>>, int> = 0>
bool RunRule(Step &&step)
{
    return RunRule(std::function<QString()>([&step] {
        step();
        return QString();
    }));
}

/**
 * Runs a step that may stop the handler itself (a question answered "取消", a refusal it showed
 * its own way) and shows its database error in the information box. True when it ran through
 * and returned true, so the caller goes on.
 */
template<typename Step,
         std::enable_if_t<std::is_same_v<std::invoke_result_t<Step &>, bool>, int> = 0>
bool RunRule(Step &&step)
{
    bool goOn = false;
    return RunRule(std::function<QString()>([&step, &goOn] {
               goOn = step();
               return QString();
           }))
        && goOn;
}
