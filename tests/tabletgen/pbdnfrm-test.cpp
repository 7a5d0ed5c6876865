/*
 * Tests the Tpbdnfom form against a seeded test database, once per engine given by testEngines().
 * SetUp adds one row to dl and one to sp; each test then drives bbcClick while a message box
 * responder records every text shown and supplies the answers. The first test checks the question
 * asked before generating, the files written into the cashml folder and the failure text. The
 * second runs the form through showAsProgram inside a real event loop and checks that generating
 * does not end the program before its window is closed.
 */
#include <tabletgen/pbdnfrm.h>
#include <tabletgen/tabletfiles.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

class TpbdnfomTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Stops before seeding when the base setup skipped or failed fatally, since the inserts
        // below need its database.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        // One large class and one product in it; with this seed the test expects a progress bar
        // maximum of 2 after FormShow.
        db().insertColumns(QStringLiteral("dl"),
                           {QStringLiteral("SerialNumber"), QStringLiteral("LargeClass")},
                           {QStringLiteral("01"), QStringLiteral("热菜")});
        db().insertColumns(QStringLiteral("sp"),
                           {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                            QStringLiteral("LargeClass"), QStringLiteral("Price"),
                            QStringLiteral("Flag")},
                           {QStringLiteral("101"), QStringLiteral("鱼"), QStringLiteral("热菜"), 12,
                            QStringLiteral("菜品")});
    }
};

} // namespace

TEST_P(TpbdnfomTest, generation_asks_first_and_reports_how_it_went)
{
    const QString cashml = m_folder->file(QStringLiteral("cashml"));
    Tpbdnfom form(db(), cashml);
    form.FormShow();
    EXPECT_EQ(form.barsc->maximum(), 2);
    EXPECT_TRUE(form.labsc->isHidden());

    ScriptedMessageBoxes boxes;
    // Answer 0 to the first box; with Edggy still empty, the test expects no cashdb to be written
    // after this answer.
    boxes.queueAnswer(0);
    form.bbcClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cashml + QStringLiteral("/cashdb")));

    boxes.clear();
    form.Edggy->setText(QStringLiteral("欢迎"));
    form.bbcClick();
    // The first box is the question, so the completion text is expected second; value(1) yields an
    // empty string rather than crashing when fewer boxes appeared.
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("平板数据库生成完成！"));
    EXPECT_TRUE(QFileInfo::exists(cashml + QStringLiteral("/cashdbnew.db")));
    EXPECT_TRUE(form.labsc->isHidden());

    // The source fails: the reason is shown and no success.
    boxes.clear();
    // Dropping tcnr makes the source data fail, so the second box must carry the failure prefix
    // instead of the completion text.
    db().exec(QStringLiteral("drop table tcnr"));
    form.bbcClick();
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(boxes.texts().at(1).startsWith(QStringLiteral("平板数据库生成失败")));
}

namespace {

// Answers every box as a user would on the screen: a window of its own opens and is closed with
// "确定", as a box does when no window of the program is active.
class BoxesOnScreen : public MessageBoxResponder
{
public:
    BoxesOnScreen() { m_previous = setMessageBoxResponder(this); }
    ~BoxesOnScreen() override { setMessageBoxResponder(m_previous); }
    // Records the text, then shows and closes a real top-level widget with events pumped each
    // time, and answers 1 to every box.
    int respond(MessageBoxKind, const QString &, const QString &text) override
    {
        texts << text;
        QWidget box;
        box.show();
        QCoreApplication::processEvents();
        box.close();
        QCoreApplication::processEvents();
        return 1;
    }
    QStringList texts;

private:
    MessageBoxResponder *m_previous = nullptr;
};

} // namespace

TEST_P(TpbdnfomTest, the_program_runs_on_after_generating_until_its_window_closes)
{
    const QString cashml = m_folder->file(QStringLiteral("cashml"));
    ASSERT_TRUE(TabletFiles::createMissing(cashml, nullptr));
    Tpbdnfom form(db(), cashml);
    BoxesOnScreen boxes;
    bool sendReachable = false;
    bool endedWithWindow = false;
    // The zero timer fires only once exec below is running, so the click happens inside the
    // program's own event loop.
    QTimer::singleShot(0, &form, [&] {
        form.bbcClick();
        // Looked at once the generation is over, however long it took.
        QTimer::singleShot(200, &form, [&] {
            sendReachable = form.isVisible() && form.bfs->isEnabled();
            form.close();
            endedWithWindow = true;
        });
    });
    // After 10000 ms it quits the loop, so a window close that fails to end the program shows up
    // as elapsed time rather than a hang.
    QTimer guard; // ends the wait when closing the window does not end the program
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(10000);
    form.showAsProgram();
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::exec();
    // Sets the application-wide flag back to true for the tests that follow in the same process.
    QGuiApplication::setQuitOnLastWindowClosed(true);

    EXPECT_EQ(boxes.texts.value(1), QStringLiteral("平板数据库生成完成！"));
    EXPECT_TRUE(sendReachable);
    EXPECT_TRUE(endedWithWindow);
    // Under 10000 ms means the loop ended through the window closing, not through the guard.
    EXPECT_LT(clock.elapsed(), 10000) << "closing the window did not end the program";
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TpbdnfomTest, ::testing::ValuesIn(testEngines()), engineName);
