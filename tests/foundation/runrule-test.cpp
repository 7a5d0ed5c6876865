/*
 * Tests RunRule with three kinds of callable. One returns a refusal text, where empty means done.
 * One returns nothing. One returns false to stop without a message. A StorageError thrown from any
 * of them is caught and its message is shown as the only information box. RunRule returns whether
 * the caller may carry on.
 */
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <platform/db/storageerror.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(RunRuleTest, shows_the_refusal_or_the_storage_error_and_says_whether_the_rule_went_through)
{
    ensureTestApplication();
    struct Case
    {
        const char *name;
        std::function<QString()> rule;
        bool through;
        QStringList shown;
    };
    // A refusal and a storage error each give one information box with their text; a rule that
    // returns an empty string shows nothing.
    const Case cases[] = {
        {"done", [] { return QString(); }, true, {}},
        {"refused", [] { return QStringLiteral("不能退菜"); }, false, {QStringLiteral("不能退菜")}},
        {"storage error",
         []() -> QString { throw StorageError(QStringLiteral("数据库连接已断开")); },
         false,
         {QStringLiteral("数据库连接已断开")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(RunRule(c.rule), c.through);
        EXPECT_EQ(boxes.texts(MessageBoxKind::Information), c.shown);
        // The full list equals the information list, so no box of another kind appears.
        EXPECT_EQ(boxes.texts(), c.shown);
    }
}

TEST(RunRuleTest, a_step_without_refusal_shows_only_its_storage_error_and_stops_where_it_fails)
{
    ensureTestApplication();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "runs");
        ScriptedMessageBoxes boxes;
        int steps = 0;
        // The second increment shows whether the body went on past the point where it throws.
        const bool through = RunRule([&] {
            ++steps;
            if (fails)
                throw StorageError(QStringLiteral("数据库连接已断开"));
            ++steps;
        });
        EXPECT_EQ(through, !fails);
        // One step when it throws, two when it runs through.
        EXPECT_EQ(steps, fails ? 1 : 2);
        EXPECT_EQ(boxes.texts(),
                  fails ? QStringList {QStringLiteral("数据库连接已断开")} : QStringList());
    }
}

TEST(RunRuleTest, a_step_that_stops_itself_stops_the_handler_without_a_message_of_its_own)
{
    ensureTestApplication();
    struct Case
    {
        const char *name;
        std::function<bool()> step;
        bool goOn;
        QStringList shown;
    };
    // A step that returns false stops the caller without any box; only a storage error brings its
    // message.
    const Case cases[] = {
        {"ran through", [] { return true; }, true, {}},
        {"stopped itself", [] { return false; }, false, {}},
        {"storage error",
         []() -> bool { throw StorageError(QStringLiteral("数据库连接已断开")); },
         false,
         {QStringLiteral("数据库连接已断开")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        int afterwards = 0;
        // The counter rises only when RunRule reports that the handler may go on.
        if (RunRule([&] { return c.step(); }))
            ++afterwards;
        EXPECT_EQ(afterwards, c.goOn ? 1 : 0);
        EXPECT_EQ(boxes.texts(MessageBoxKind::Information), c.shown);
        EXPECT_EQ(boxes.texts(), c.shown);
    }
}

} // namespace
