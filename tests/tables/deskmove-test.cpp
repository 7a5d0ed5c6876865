// Change, merge and copy of a bill between two desks: desks, lines, the log row and slip, the
// refusals, two tills at once, and a failure in the middle.
#include "deskoperationstest.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/deskmove.h>
#include <frontdesk/tables/forms/wnChangeorMergeAccount.h>

#include <tests/support/scriptedmessageboxes.h>

#include <platform/db/dbtransaction.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace DeskMoveText;

// The time every move runs at, stored as the log row's OperationTime "2024-05-02 13:00:00".
const QDateTime kNow(QDate(2024, 5, 2), QTime(13, 0, 0));
// The mark of the set meal seeded on bill 00015. A copy must give its copied set a different mark.
const QString kSet = QStringLiteral("套20240502110000123");

class DeskMoveTest : public DeskOperationsTest
{
protected:
    void SetUp() override
    {
        // A skipped or failed base setup leaves no database, so nothing is seeded then.
        DeskOperationsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Bill 00015: a dish, a set meal of two contents, a line already paid; 00031 one dish.
        m_dish = line("00015", "0001");
        SaleLineRow("00015")
            .desk("0001")
            .dish("P01", "套餐A")
            .priced(Money::yuan(60), 1)
            .set("SmallClass", "套餐")
            .set("PriceMode", "套餐")
            .set("bs1", kSet)
            .set("bz9", "00003")
            .insert(db());
        for (const char *content : {"D02", "D03"})
            SaleLineRow("00015")
                .desk("0001")
                .dish(content)
                .set("PriceMode", "套餐")
                .set("bs1", "P01|G1|" + kSet)
                .set("bz9", "00003")
                .insert(db());
        // Gives the open lines of 00015 one daily serial. The paid line is inserted only after
        // this, so it is not touched.
        db().exec("update xsmx set bz9='00003' where OddNumbers='00015'");
        m_paid = SaleLineRow("00015")
                     .desk("0001")
                     .dish("D03")
                     .priced(Money::yuan(2), 1)
                     .settled("2024-05-02 11:30:00")
                     .insert(db());
        // Bill 00031 on desk 0003 has a single D02 line, which a merge must keep after the lines
        // it receives.
        line("00031", "0003", "D02", 1);
    }

    // Reads both desk records anew and runs the check before the move. A refusal from the check is
    // returned without running the move, and the observer is told each named step so a test can
    // act in the middle of it.
    QString run(DeskMoveMode mode, const QString &from, const QString &to,
                const std::function<void(const char *)> &observer = {})
    {
        m_source = desk(from);
        m_target = desk(to);
        DeskMove move(db(), thisTill);
        move.setStepObserver(observer);
        const QString refusal = move.check(mode, m_source, m_target);
        // The refusal tests rely on this early return to compare the whole state with the state
        // before.
        if (!refusal.isEmpty())
            return refusal;
        return move.run(mode, m_source, m_target, kNow);
    }

    QString state() const
    {
        // The tables a move may write, as text, so a refused or failed move can be compared with
        // the state before it in one assertion.
        return snapshot({"zzgl", "xsmx", "zzczjl", "dyrw", "deskwatermark", "serialguard"});
    }

    // The column name is pasted into the SQL text. The order by zj keeps lines in the order they
    // were inserted.
    QStringList lines(const QString &bill, const QString &column = "ProductNo")
    {
        QStringList list;
        db().select(
            QStringLiteral("select %1 from xsmx where OddNumbers=? order by zj").arg(column),
            {bill}, [&](QSqlQuery &q) {
                while (q.next())
                    list << q.value(0).toString();
            });
        return list;
    }

    qint64 m_dish = 0;
    qint64 m_paid = 0;
    TLstvData m_source;
    TLstvData m_target;
};

TEST_P(DeskMoveTest, a_change_moves_the_open_bill_to_the_free_desk_under_a_new_number)
{
    // Change onto free desk 0002: the open lines move there and desk 0001 is freed.
    ASSERT_EQ(run(DeskMoveMode::Change, "0001", "0002"), QString());

    // Desk 0002 had water number 7: the new bill is 00028; 0001 goes back to 4.
    EXPECT_EQ(row("select Flag, Status, OddNumbers, WaterNo, GuestNumber, ServicerNo, "
                  "ServicerName, GuestInfo, StartTime, MemberNo, CurDiscounted, CurDiscountYHed, "
                  "Conflict from zzgl where SerialNumber='0002'"),
              (QVariantList {1, "占用", "00028", 8, 2, "0005", "小张", "靠窗",
                             "2024-05-02 11:00:00", "V0001", 0.9, 3.0, 0}));
    EXPECT_EQ(row("select Flag, Status, OddNumbers, WaterNo, GuestNumber, ServicerNo, GuestInfo, "
                  "StartTime, MemberNo, CurDiscounted, CurDiscountYHed, Conflict from zzgl where "
                  "SerialNumber='0001'"),
              (QVariantList {0, "空闲", "00014", 4, 0, "", "", "", "", 1.0, 0.0, 0}));
    EXPECT_EQ(lines("00028"), (QStringList {"D01", "P01", "D02", "D03"}));
    // Each of the four moved lines is re-deskd to 0002 and A2.
    EXPECT_EQ(lines("00028", "SerialNumber"), QStringList(4, "0002"));
    EXPECT_EQ(lines("00028", "DeskName"), QStringList(4, "A2"));
    // The paid line stays with its bill and its payments.
    EXPECT_EQ(lines("00015"), QStringList {"D03"});
    // The new water number 8 is also recorded for desk 0002, where the next bill's number is taken
    // from.
    EXPECT_EQ(count("select max(WaterNo) from deskwatermark where SerialNumber='0002'"), 8);

    EXPECT_EQ(row("select Operation, OperationTime, OlddeskNo, OlddeskName, OldOddNumbers, "
                  "GuestNumber, Servicer, GuestInfo, NewdeskNo, NewdeskName, NewOddNumbers, "
                  "Number, Money, MachineNo from zzczjl"),
              (QVariantList {"换台", "2024-05-02 13:00:00", "0001", "A1", "00015", 2, "0005|小张",
                             "靠窗", "0002", "A2", "00028", 5.0, 116.0, "001"}));
    // The move queues one slip of the change-and-merge print type.
    EXPECT_EQ(count("select count(*) from dyrw where PrintType='换台并台'"), 1);
    // The records follow the rows.
    EXPECT_EQ(m_target.strOddNumbers, QStringLiteral("00028"));
    EXPECT_EQ(m_source.intFlag, 0);
    EXPECT_EQ(m_source.strOddNumbers, QStringLiteral("00014"));
}

TEST_P(DeskMoveTest, a_merge_adds_the_bill_and_its_guests_to_the_other_open_bill)
{
    ASSERT_EQ(run(DeskMoveMode::Merge, "0001", "0003"), QString());
    // Desk 0003 keeps its bill number, water number and start time. It takes the guests of both
    // bills and the source desk's servicer and guest info.
    EXPECT_EQ(row("select Flag, OddNumbers, WaterNo, GuestNumber, ServicerNo, ServicerName, "
                  "GuestInfo, StartTime from zzgl where SerialNumber='0003'"),
              (QVariantList {1, "00031", 1, 6, "0005", "小张", "靠窗", "2024-05-02 10:00:00"}));
    EXPECT_EQ(count("select Flag from zzgl where SerialNumber='0001'"), 0);
    // The freed desk keeps nothing of the bill's member and discount for its next guests.
    EXPECT_EQ(row("select MemberNo, CurDiscounted, CurDiscountYHed from zzgl where "
                  "SerialNumber='0001'"),
              (QVariantList {"", 1.0, 0.0}));
    // Ordered by zj, the moved lines come before 00031's own D02, which was inserted after them in
    // SetUp.
    EXPECT_EQ(lines("00031"), (QStringList {"D01", "P01", "D02", "D03", "D02"}));
    EXPECT_EQ(lines("00015"), QStringList {"D03"});
    EXPECT_EQ(value("select Operation from zzczjl").toString(), QStringLiteral("并台"));
}

TEST_P(DeskMoveTest, a_copy_duplicates_the_open_lines_with_set_marks_and_serial_of_its_own)
{
    ASSERT_EQ(run(DeskMoveMode::Copy, "0001", "0002"), QString());
    // The source bill keeps all its lines, including the paid D03. The copy takes only the four
    // open lines.
    EXPECT_EQ(lines("00015"), (QStringList {"D01", "P01", "D02", "D03", "D03"}));
    EXPECT_EQ(lines("00028"), (QStringList {"D01", "P01", "D02", "D03"}));
    EXPECT_EQ(row("select Flag, OddNumbers, GuestNumber, StartTime from zzgl where "
                  "SerialNumber='0002'"),
              (QVariantList {1, "00028", 2, "2024-05-02 11:00:00"}));
    EXPECT_EQ(count("select Flag from zzgl where SerialNumber='0001'"), 1);

    // The copied set has a mark of its own, shared by its header and contents.
    const QStringList marks = lines("00028", "bs1");
    ASSERT_EQ(marks.size(), 4);
    const QString fresh = marks[1];
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("套")));
    EXPECT_NE(fresh, kSet);
    EXPECT_EQ(marks[2], "P01|G1|" + fresh);
    EXPECT_EQ(marks[3], "P01|G1|" + fresh);
    // The old mark is still found only on the source set's header and its two contents, so no
    // copied line reused it.
    EXPECT_EQ(count("select count(*) from xsmx where bs1 like ?", {"%" + kSet}), 3);
    // And a daily serial of its own.
    const QStringList serials = lines("00028", "bz9");
    ASSERT_EQ(serials.size(), 4);
    // All four copies share one new daily serial, different from the source's 00003.
    EXPECT_EQ(serials, QStringList(4, serials.first()));
    EXPECT_NE(serials.first(), QStringLiteral("00003"));
    EXPECT_EQ(value("select Operation from zzczjl").toString(), QStringLiteral("复制"));
}

TEST_P(DeskMoveTest, refusals_leave_everything_as_it_was)
{
    const struct
    {
        const char *name;
        DeskMoveMode mode;
        const char *from;
        const char *to;
        QString refusal;
    } cases[] = {
        {"source free", DeskMoveMode::Change, "0002", "0004", sourceNotOpen},
        {"change to an open desk", DeskMoveMode::Change, "0001", "0003", targetNotFree},
        {"merge into a free desk", DeskMoveMode::Merge, "0001", "0002", mergeTargetNotOpen},
        {"copy to a reserved desk", DeskMoveMode::Copy, "0001", "0008", copyTargetNotFree},
        {"source held by another till", DeskMoveMode::Change, "0006", "0002", sourceHeld},
        {"change to a held desk", DeskMoveMode::Change, "0001", "0005", targetHeld},
        {"merge into a held desk", DeskMoveMode::Merge, "0001", "0006", targetHeld},
        {"copy to a held desk", DeskMoveMode::Copy, "0001", "0005", targetHeld},
        {"same desk", DeskMoveMode::Merge, "0001", "0001", sameDesk},
    };
    const QString before = state();
    // The same before state serves every case, which only holds because each refusal writes
    // nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.mode, c.from, c.to), c.refusal);
        EXPECT_EQ(state(), before);
    }
}

TEST_P(DeskMoveTest, of_two_tills_moving_onto_one_desk_the_second_is_refused)
{
    QString other;
    // Till 3 wants desk 0002 for 0003's bill while this till holds both its desks.
    const QString mine = run(DeskMoveMode::Change, "0001", "0002", [&](const char *step) {
        if (QByteArray(step) != "claimed")
            return;
        asOtherTill([&](Database tillDb) {
            DeskMove move(tillDb, otherTill);
            TLstvData source = desk("0003");
            TLstvData target = desk("0002");
            // A refusal may come back as text or be thrown as a StorageError, and both end up as
            // the message compared below.
            try {
                other = move.run(DeskMoveMode::Change, source, target, kNow);
            } catch (const StorageError &e) {
                other = e.message();
            }
        });
    });
    EXPECT_EQ(mine, QString());
    EXPECT_EQ(other, targetHeld);
    EXPECT_EQ(lines("00031"), QStringList {"D02"});
    // After both runs no desk keeps a hold value other than 0 or 3, so this till's claims were let
    // go.
    EXPECT_EQ(count("select count(*) from zzgl where Conflict<>0 and Conflict<>3"), 0);
}

TEST_P(DeskMoveTest, a_desk_taken_after_the_check_is_refused_under_the_claim)
{
    m_source = desk("0001");
    m_target = desk("0002");
    DeskMove move(db(), thisTill);
    // The check sees 0002 free. The desk is then opened behind the move's back, and run must see
    // it again under its own claim.
    ASSERT_EQ(move.check(DeskMoveMode::Copy, m_source, m_target), QString());
    // Another till opens 0002 and lets it go before this till claims it.
    db().exec(
        "update zzgl set Flag=1, Status='占用', OddNumbers='00028' where SerialNumber='0002'");
    const QString before = state();
    // The move finds the desk open under its claim and refuses without writing anything.
    EXPECT_EQ(move.run(DeskMoveMode::Copy, m_source, m_target, kNow), copyTargetNotFree);
    EXPECT_EQ(state(), before);
}

TEST_P(DeskMoveTest, a_till_settling_the_bill_without_a_claim_meanwhile_never_empties_a_desk)
{
    std::unique_ptr<Meanwhile> other;
    // At the "desk" step another connection settles bill 00015 in its own transaction while this
    // move is running.
    const QString mine = run(DeskMoveMode::Change, "0001", "0002", [&](const char *step) {
        if (QByteArray(step) != "desk")
            return;
        // Another till settles 0001's bill as the settlement does, the desk row first.
        other = std::make_unique<Meanwhile>(m_database->config(), [](Database theirs) {
            DbTransaction tx(theirs);
            // An update that changes nothing but takes the desk row, as the settlement takes it
            // before it writes.
            theirs.exec("update zzgl set Conflict=Conflict where SerialNumber='0001'");
            // When the desk no longer shows 00015 as open, the settlement stops without
            // committing.
            if (theirs.exec("update zzgl set Flag=4, Status='结账' where SerialNumber='0001' "
                            "and OddNumbers='00015' and Flag=1")
                == 0)
                return;
            theirs.exec("update xsmx set Checkout=1 where OddNumbers='00015' and Checkout=0");
            tx.commit();
        });
    });
    other.reset();
    EXPECT_EQ(mine, QString());
    // One of them went first: no occupied desk is left with a bill without open lines.
    EXPECT_EQ(count("select count(*) from zzgl where Flag=1 and SerialNumber in ('0001','0002') "
                    "and not exists (select 1 from xsmx where xsmx.OddNumbers=zzgl.OddNumbers "
                    "and xsmx.Checkout=0)"),
              0);
}

TEST_P(DeskMoveTest, a_failure_after_the_first_desk_write_leaves_everything_as_it_was)
{
    const QString before = state();
    for (const DeskMoveMode mode :
         {DeskMoveMode::Change, DeskMoveMode::Merge, DeskMoveMode::Copy}) {
        SCOPED_TRACE(int(mode));
        // A merge needs the open desk 0003, while a change and a copy need the free desk 0002. The
        // observer throws as soon as the first desk row has been written.
        EXPECT_THROW(run(mode, "0001", mode == DeskMoveMode::Merge ? "0003" : "0002",
                         [](const char *step) {
                             if (QByteArray(step) == "desk")
                                 throw StorageError(QStringLiteral("disk full"));
                         }),
                     StorageError);
        // Besides the moved rows, the claims made before the failure are undone as well.
        EXPECT_EQ(state(), before); // the claims are gone too
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

/** The form on the main window of the same dining room. */
class ChangeorMergeFormTest : public DeskMoveTest
{
protected:
    void SetUp() override
    {
        DeskMoveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The form reads its desk records from this window, which must already be shown.
        m_window = std::make_unique<Tfrmmain>();
        m_window->show(); // builds the desk records
        m_form = std::make_unique<TfrmChangeorMergeAccount>();
        m_form->setMainWindow(m_window.get());
    }

    void TearDown() override
    {
        // The form goes first, because it was given the window it refers to.
        m_form.reset();
        m_window.reset();
        DeskMoveTest::TearDown();
    }

    static void press(QWidget *w, int key, const QString &text = QString())
    {
        // Sent straight to the widget and handled before this returns, with no event loop.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &event);
    }

    void type(QLineEdit *edit, const QString &text)
    {
        edit->clear();
        // A digit is sent as its digit key and anything else as Key_A with the character as text.
        // Return then makes the form take the number.
        for (const QChar c : text)
            press(edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
        press(edit, Qt::Key_Return);
    }

    // Collects the texts of the message boxes and answers them from a queue in place of the user.
    ScriptedMessageBoxes m_boxes;
    std::unique_ptr<Tfrmmain> m_window;
    std::unique_ptr<TfrmChangeorMergeAccount> m_form;
};

TEST_P(ChangeorMergeFormTest, typed_numbers_are_padded_and_the_target_may_not_be_the_source)
{
    m_form->FormShow();
    // The letter is dropped and "3" is padded to four digits, and the desk's label shows the
    // number and name.
    type(m_form->edtSerialNumberold, "3a");
    EXPECT_EQ(m_form->edtSerialNumberold->text(), QStringLiteral("0003"));
    EXPECT_EQ(m_form->lblDeskvalueOld->text(), QStringLiteral("0003|A3"));
    type(m_form->edtSerialNumberNew, "3");
    // The target may not be the source desk 0003, so the form clears the typed number.
    EXPECT_TRUE(m_form->edtSerialNumberNew->text().isEmpty());
    type(m_form->edtSerialNumberNew, "2");
    EXPECT_EQ(m_form->lblDeskvalueNew->text(), QStringLiteral("0002|A2"));
}

TEST_P(ChangeorMergeFormTest, the_checks_come_in_order_and_ok_changes_the_desk)
{
    // Mode 0 makes the form a change, as the window title shows.
    m_form->FintChangeOrMergeOrCopy = 0;
    m_form->FormShow();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("桌账换台"));
    const struct
    {
        const char *source;
        const char *target;
        QString message;
    } refusals[] = {
        {"", "", enterSource},     {"0099", "", noSource},     {"0006", "", sourceHeld},
        {"0001", "", enterTarget}, {"0001", "0099", noTarget}, {"0001", "0003", targetNotFree},
    };
    // One click per case. Each shows exactly the message of the first check that fails, in the
    // order listed.
    for (const auto &r : refusals) {
        m_boxes.clear();
        m_form->edtSerialNumberold->setText(r.source);
        m_form->edtSerialNumberNew->setText(r.target);
        m_form->btnChangeorMergeClick();
        EXPECT_EQ(m_boxes.texts(), QStringList {r.message});
    }
    m_boxes.clear();
    // Answer 0 declines the confirmation, so nothing runs and the result stays false.
    m_boxes.queueAnswer(0);
    // The source stays 0001, left there by the last refusal case.
    m_form->edtSerialNumberNew->setText("0002");
    m_form->btnChangeorMergeClick();
    EXPECT_EQ(m_boxes.texts(), QStringList {"确定要换台吗?"});
    EXPECT_FALSE(m_form->Fboolresult);
    m_boxes.queueAnswer(1);
    m_form->btnChangeorMergeClick();
    EXPECT_TRUE(m_form->Fboolresult);
    // The form hands back the window's own record for 0002, which the move has already updated to
    // bill 00028.
    EXPECT_EQ(m_form->FlstvDataChangeorMerge, m_window->GetLstvData("0002"));
    EXPECT_EQ(m_window->GetLstvData("0002")->strOddNumbers, QStringLiteral("00028"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DeskMoveTest, ::testing::ValuesIn(testEngines()), engineName);
// The form suite runs on every engine as well, as the move suite does.
INSTANTIATE_TEST_SUITE_P(Engines, ChangeorMergeFormTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
