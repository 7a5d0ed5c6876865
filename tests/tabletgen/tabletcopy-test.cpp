/*
 * Tests TabletCopy::send and the Tfswzfom form that calls it, working in a fresh temporary
 * directory. SetUp writes a program/cashml source of three files and an empty tablet folder. The
 * tests cover replacing the target cashml as a whole, refusing chosen folders that are, lie inside
 * or contain the source, as well as relative, missing and empty paths, and keeping the old folder
 * when a source file cannot be read. They also check the form's messages and, on each till screen,
 * the height of its folder rows.
 */
#include <tabletgen/fswzfrm.h>
#include <tabletgen/tabletcopy.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

class TabletCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureTestApplication();
        m_source = path("program/cashml");
        write("program/cashml/cashdb", "new menu");
        write("program/cashml/cashdbnew.db", "new dishes");
        write("program/cashml/migration.sqlite3", "new recipes");
        QDir().mkpath(path("tablet"));
    }

    // Resolves a relative path under the temporary directory, so no test touches anything outside
    // it.
    QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

    // Creates the parent folders first; a failed ASSERT here only returns from this helper, but it
    // still marks the test as failed.
    void write(const QString &relative, const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        // A missing or unreadable file reads as empty, so comparisons fail plainly instead of
        // erroring.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_source;
};

} // namespace

TEST_F(TabletCopyTest, the_tablets_cashml_is_replaced_whole)
{
    write("tablet/cashml/cashdb", "old menu");
    write("tablet/cashml/stale.txt", "from an older version");
    QString error;
    EXPECT_EQ(TabletCopy::send(m_source, path("tablet"), &error), TabletCopy::Result::Sent)
        << error.toStdString();
    EXPECT_EQ(read("tablet/cashml/cashdb"), "new menu");
    EXPECT_EQ(read("tablet/cashml/migration.sqlite3"), "new recipes");
    // stale.txt being gone shows the target was replaced, not merged.
    EXPECT_FALSE(QFile::exists(path("tablet/cashml/stale.txt")));
    // Nothing of the swap is left beside it.
    EXPECT_EQ(
        QDir(path("tablet")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"cashml"});
    // The source must be left exactly as it was.
    EXPECT_EQ(read("program/cashml/cashdb"), "new menu");
}

TEST_F(TabletCopyTest, folders_that_are_or_hold_the_source_are_refused)
{
    write("program/cashml/sub/keep", "x");
    // Builds a source nested inside a cashml folder, for the case where the chosen target contains
    // the source.
    write("outer/cashml/program/cashml/cashdb", "nested source");
    const struct
    {
        const char *name;
        QString source;
        QString chosen;
    } cases[] = {
        {"the program folder itself", m_source, path("program")},
        {"inside the source", m_source, path("program/cashml/sub")},
        {"the source folder", m_source, path("program/cashml")},
        {"a target that contains the source", path("outer/cashml/program/cashml"), path("outer")},
        {"a relative path", m_source, QStringLiteral("tablet")},
        {"a folder that does not exist", m_source, path("nowhere")},
        {"nothing chosen", m_source, QString()},
    };
    for (const auto &c : cases) {
        // The case name is printed with any failure.
        EXPECT_EQ(TabletCopy::send(c.source, c.chosen), TabletCopy::Result::WrongPath) << c.name;
    }
    // None of the refused sends may have touched the sources.
    EXPECT_EQ(read("program/cashml/cashdb"), "new menu");
    EXPECT_EQ(read("program/cashml/sub/keep"), "x");
    EXPECT_EQ(read("outer/cashml/program/cashml/cashdb"), "nested source");
}

TEST_F(TabletCopyTest, a_file_that_cannot_be_read_keeps_the_tablets_old_folder)
{
    write("tablet/cashml/cashdb", "old menu");
    // A file that vanished after the folder was listed.
    ASSERT_TRUE(QFile::link(path("program/cashml/gone"), path("program/cashml/vanished")));
    QString error;
    EXPECT_EQ(TabletCopy::send(m_source, path("tablet"), &error), TabletCopy::Result::Failed);
    // The error must name the unreadable file.
    EXPECT_TRUE(error.contains(QLatin1String("vanished"))) << error.toStdString();
    EXPECT_EQ(read("tablet/cashml/cashdb"), "old menu");
    EXPECT_EQ(
        QDir(path("tablet")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"cashml"});
}

TEST_F(TabletCopyTest, the_form_says_what_happened_and_success_only_after_a_copy)
{
    Tfswzfom form(m_source);
    ScriptedMessageBoxes boxes;

    form.edlj->setText(path("program"));
    form.bbcClick();
    EXPECT_EQ(boxes.texts(), QStringList {"请选择正确的发送路径！"});

    boxes.clear();
    ASSERT_TRUE(QFile::link(path("program/cashml/gone"), path("program/cashml/vanished")));
    // selectFolder is expected to fill edlj with the chosen path.
    form.selectFolder(path("tablet"));
    EXPECT_EQ(form.edlj->text(), path("tablet"));
    form.bbcClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("发送菜单失败")));
    // The tablet had no cashml before, and a failed send must not leave a partial one.
    EXPECT_FALSE(QFile::exists(path("tablet/cashml")));

    boxes.clear();
    // With the broken link removed, the same chosen folder now succeeds.
    QFile::remove(path("program/cashml/vanished"));
    form.bbcClick();
    EXPECT_EQ(boxes.texts(), QStringList {"发送菜单成功！"});
    EXPECT_EQ(read("tablet/cashml/cashdb"), "new menu");
}

TEST_F(TabletCopyTest, the_folder_rows_are_finger_sized_on_each_screen)
{
    Tfswzfom form(m_source);
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        placeOnScreen(&form, screen);
        form.selectFolder(path("tablet"));
        const QModelIndex tablet = form.shell->currentIndex();
        ASSERT_TRUE(tablet.isValid());
        // The folders are listed in the background.
        QDeadlineTimer listed(5000);
        // Polls in 20 ms slices for up to 5 s until the row has a visible rectangle.
        while (form.shell->visualRect(tablet).isEmpty() && !listed.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(form.shell->visualRect(tablet).height(), fingerHeight);
        // Joining the offending names makes a failure show which widgets are too small.
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "");
    }
}
