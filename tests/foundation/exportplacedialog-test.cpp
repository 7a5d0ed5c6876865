/*
 * Tests the dialog that picks an export folder and file name, on every till screen. The first test
 * checks that the name box is finger-sized and that a finger-typed name turns into a workbook path
 * under the chosen place. The second test checks that an unusable name brings up a message and
 * leaves the dialog open.
 */
#include <frontdesk/foundation/ui/exportplacedialog.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>

#include <common/GlobalVal.h>
#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {

// Each test builds its own dialog from the two places below, so no dialog outlives a test.
class ExportPlaceDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    // Clears the shared key target so a later test never sends keys to a widget this test
    // destroyed.
    void TearDown() override { GintKeyTargetHandle = nullptr; }

    // Row 0 is a removable disk and row 1 the program folder; the first test picks row 1.
    const QList<ExportPlace> places {
        {QStringLiteral("移动磁盘 U盘"), QStringLiteral("/media/pos/U盘")},
        {QStringLiteral("程序目录"), QStringLiteral("/opt/till")}};
};

TEST_F(ExportPlaceDialogTest, the_file_name_is_typed_by_finger_and_saved_as_a_workbook)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        // The dialog is rebuilt for each screen, so each pass starts with the given default name.
        ExportPlaceDialog place(places, QStringLiteral("欠款单20261215"));
        placeOnScreen(&place, screen);
        QApplication::setActiveWindow(&place);
        auto *name = place.findChild<QLineEdit *>(QStringLiteral("edtFileName"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), QStringLiteral("欠款单20261215"));
        EXPECT_GE(name->height(), fingerHeight);
        EXPECT_TRUE(fitsScreen(&place, screen));
        // tooSmallForFinger lists the controls below finger size; joining the list means a failure
        // prints their names.
        EXPECT_EQ(tooSmallForFinger(&place).join(QStringLiteral(", ")).toStdString(), "");

        name->clear();
        // typeByFinger returns an empty string on success, and otherwise the text of the failure.
        EXPECT_EQ(typeByFinger(name, QStringLiteral("Debts2")).toStdString(), "");
        place.lstPlaces->setCurrentRow(1);
        // Row 1's path, a slash, the typed name and ".xlsx" give "/opt/till/Debts2.xlsx".
        EXPECT_EQ(place.filePath(), QStringLiteral("/opt/till/Debts2.xlsx"));
    }
}

TEST_F(ExportPlaceDialogTest, an_empty_or_pathlike_name_is_refused_and_the_dialog_stays)
{
    // Catches each message box instead of showing it, so a refused name can be read back as text.
    ScriptedMessageBoxes boxes;
    // Covers an empty name, a name of spaces only, and names that climb out of the folder or go
    // into a subfolder.
    for (const char *typed : {"", "   ", "../欠款", "a/b"}) {
        SCOPED_TRACE(typed);
        ExportPlaceDialog place(places, QStringLiteral("欠款单"));
        place.show();
        auto *name = place.findChild<QLineEdit *>(QStringLiteral("edtFileName"));
        ASSERT_TRUE(name);
        name->setText(QString::fromUtf8(typed));
        // Clears the boxes of the earlier case so exactly one message is expected from this click.
        boxes.clear();
        place.btnOk->click();
        EXPECT_TRUE(place.isVisible());
        // A result of 0 means the dialog was not accepted.
        EXPECT_EQ(place.result(), 0);
        EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("请输入文件名!")});
    }
}

} // namespace
