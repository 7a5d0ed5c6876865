// Reserving a desk: the desk row and the reservation list, the refusals, two tills at once, and
// the form's chooser.
#include "deskoperationstest.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/forms/wnScheduleAccount.h>
#include <frontdesk/tables/reservation.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/tillscreens.h>

#include <platform/db/dbtransaction.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include <atomic>

namespace {

// The desk, row, count, snapshot and till helpers come from DeskOperationsTest.
class ReservationTest : public DeskOperationsTest
{
protected:
    // The held time is joined to heldDate, so the defaults give a RetentionTime of 2024-05-02
    // 19:30:00.
    static ReservationInput input(const QString &guests = "4", const QString &time = "19:30:00")
    {
        ReservationInput in;
        in.guestNumberText = guests;
        in.servicerNoText = QStringLiteral("5");
        // The spaces are trimmed before storing, giving the bare name in both tables.
        in.guestInfo = QStringLiteral(" 王先生 ");
        in.scheduledTime = QStringLiteral("2024-05-02 10:00:00");
        in.heldDate = QDate(2024, 5, 2);
        in.heldTimeText = time;
        return in;
    }

    QString reserve(const QString &serial, const ReservationInput &in = input(),
                    int machine = thisTill)
    {
        // The desk is read fresh into m_desk so a test can check what reserve wrote into it.
        m_desk = desk(serial);
        return Reservation(db(), machine).reserve(m_desk, in);
    }

    QString state() const { return snapshot({"zzgl", "ydjl"}); }

    TLstvData m_desk;
};

TEST_P(ReservationTest, a_free_desk_is_reserved_and_listed)
{
    ASSERT_EQ(reserve("0004"), QString());
    // A reserved desk has Flag 2, and its Conflict is back to 0 once the reservation ends.
    EXPECT_EQ(row("select Flag, Status, GuestNumber, ServicerNo, ServicerName, GuestInfo, "
                  "ScheduledTime, RetentionTime, Conflict from zzgl where SerialNumber='0004'"),
              (QVariantList {2, "预定", 4, "0005", "小张", "王先生", "2024-05-02 10:00:00",
                             "2024-05-02 19:30:00", 0}));
    // Exactly one reservation row is listed, with empty Remarks.
    EXPECT_EQ(row("select ScheduledTime, DeskNo, DeskName, GuestNumber, GuestInfo, RetentionTime, "
                  "ServicerNo, ServicerName, Status, Remarks from ydjl"),
              (QVariantList {"2024-05-02 10:00:00", "0004", "A4", 4, "王先生",
                             "2024-05-02 19:30:00", "0005", "小张", "预订中", ""}));
    EXPECT_EQ(m_desk.intFlag, 2);
    EXPECT_EQ(m_desk.strRetentionTime, QStringLiteral("2024-05-02 19:30:00"));
}

TEST_P(ReservationTest, refusals_write_nothing)
{
    const struct
    {
        const char *name;
        const char *desk;
        ReservationInput in;
        QString refusal;
    } cases[] = {
        {"guests no number", "0004", input("4人"), QStringLiteral("4人不是数字")},
        {"held until no time", "0004", input("4", "25:00:00"), Reservation::badHeldTime},
        {"held until empty", "0004", input("4", "  :  :  "), Reservation::badHeldTime},
        {"desk occupied", "0001", input(), Reservation::notFree},
        {"desk reserved", "0008", input(), Reservation::notFree},
        {"desk held by another till", "0005", input(), DispatchRules::lockedByOtherTill},
    };
    // One snapshot serves every case, so a write by any refusal also fails all later comparisons.
    const QString before = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reserve(c.desk, c.in), c.refusal);
        EXPECT_EQ(state(), before);
    }
}

TEST_P(ReservationTest, a_desk_opened_since_the_chooser_was_filled_is_not_reserved)
{
    m_desk = desk("0004");
    // Another till opened it and let it go.
    db().exec("update zzgl set Flag=1, Status='占用' where SerialNumber='0004'");
    const QString before = state();
    EXPECT_EQ(Reservation(db(), thisTill).reserve(m_desk, input()), Reservation::notFree);
    EXPECT_EQ(state(), before);
}

TEST_P(ReservationTest, of_two_tills_reserving_one_desk_at_once_one_wins)
{
    // Both threads wait at this counter so their reserve calls start together.
    std::atomic<int> ready {0};
    QString outcome[2];
    const DbConfig config = m_database->config();
    auto till = [&](int i) {
        // Each till thread uses its own connection built from the shared config.
        Database tillDb = Database::forConfig(config);
        TLstvData d;
        d.strSerialNumber = QStringLiteral("0004");
        DeskRoom(tillDb).reload(&d);
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            // Tills 1 and 2 race; a storage error from the losing side is kept as its message.
            outcome[i] = Reservation(tillDb, 1 + i).reserve(d, input());
        } catch (const StorageError &e) {
            outcome[i] = e.message();
        }
        Database::closeConnections(config);
    };
    std::thread a(till, 0);
    std::thread b(till, 1);
    a.join();
    b.join();
    QStringList results {outcome[0], outcome[1]};
    // Sorting puts the empty success string first, so first is the winner and last is the loser.
    results.sort();
    EXPECT_EQ(results.first(), QString());
    EXPECT_TRUE(results.last() == Reservation::notFree
                || results.last() == DispatchRules::lockedByOtherTill)
        << results.last().toStdString();
    // count here takes a whole query; exactly one reservation exists and the desk's claim is
    // released.
    EXPECT_EQ(count("select count(*) from ydjl"), 1);
    EXPECT_EQ(count("select Conflict from zzgl where SerialNumber='0004'"), 0);
}

// Another till cleared this till's claim and claimed the desk itself (its clearing and its form
// write Conflict without asking) before the reservation's transaction.
TEST_P(ReservationTest, a_claim_taken_over_before_the_transaction_reserves_nothing)
{
    m_desk = desk("0004");
    Reservation reservation(db(), thisTill);
    // The observer runs at named steps of reserve; at "claimed" another till overwrites the claim.
    reservation.setStepObserver([&](const char *step) {
        if (QByteArray(step) == "claimed")
            asOtherTill([](Database theirs) {
                theirs.exec("update zzgl set Conflict=3 where SerialNumber='0004'");
            });
    });
    EXPECT_EQ(reservation.reserve(m_desk, input()), DispatchRules::lockedByOtherTill);
    EXPECT_EQ(count("select count(*) from ydjl"), 0);
    // The desk stays free and keeps the other till's claim.
    EXPECT_EQ(row("select Flag, Conflict from zzgl where SerialNumber='0004'"),
              (QVariantList {0, otherTill}));
}

// Another till opens the desk without claiming it while the reservation is half done. Either
// order ends with the desk open (an open takes a reserved desk too), never reserved over it.
TEST_P(ReservationTest, a_desk_opened_without_a_claim_meanwhile_is_never_reserved_over)
{
    std::unique_ptr<Meanwhile> other;
    m_desk = desk("0004");
    Reservation reservation(db(), thisTill);
    reservation.setStepObserver([&](const char *step) {
        if (QByteArray(step) != "checked")
            return;
        // The other till opens the desk only while its Flag is 0 or 2, and commits only when
        // exactly one row changed.
        other = std::make_unique<Meanwhile>(m_database->config(), [](Database theirs) {
            DbTransaction tx(theirs);
            if (theirs.exec("update zzgl set Flag=1, Status='占用', OddNumbers='00049' "
                            "where SerialNumber='0004' and Flag in (0, 2)")
                == 1)
                tx.commit();
        });
    });
    const QString refusal = reservation.reserve(m_desk, input());
    other.reset();
    EXPECT_TRUE(refusal.isEmpty() || refusal == Reservation::notFree) << refusal.toStdString();
    EXPECT_EQ(row("select Flag, OddNumbers from zzgl where SerialNumber='0004'"),
              (QVariantList {1, "00049"}));
    // A reservation row exists only when this reserve reported success.
    EXPECT_EQ(count("select count(*) from ydjl"), refusal.isEmpty() ? 1 : 0);
}

TEST_P(ReservationTest, the_chooser_lists_free_desks_and_a_typed_number_picks_one)
{
    ScriptedMessageBoxes boxes;
    // The main window supplies the desk records that the form offers and returns.
    Tfrmmain window;
    window.show();
    TfrmScheduleAccount form;
    form.Ffrmmain = &window;
    form.FLstvData = window.GetLstvData("0002");
    form.FormShow();
    QStringList items;
    for (int i = 0; i < form.combzh->count(); ++i)
        items << form.combzh->itemText(i);
    // Desks are listed as serial and name joined by a bar, starting with the desk the form was
    // opened for.
    EXPECT_EQ(items, (QStringList {"0002|A2", "0004|A4", "0005|A5"}));
    EXPECT_EQ(form.combzh->currentText(), QStringLiteral("0002|A2"));

    // Letters never reach the chooser; 4 and Enter reserve desk 0004.
    form.combzh->setEditText(QString());
    // The letter key is dropped and the digit is kept, leaving 4 in the editor.
    for (const auto &[key, text] : {std::pair {int(Qt::Key_A), QStringLiteral("a")},
                                    std::pair {int(Qt::Key_4), QStringLiteral("4")}}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.combzh->lineEdit(), &event);
    }
    EXPECT_EQ(form.combzh->currentText(), QStringLiteral("4"));
    form.edtGuestNumber->setText("3");
    // Answer 1 accepts the confirmation question that Enter raises.
    boxes.queueAnswer(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.combzh->lineEdit(), &enter);
    EXPECT_TRUE(form.Fboolresult);
    // The chosen record is the window's own record for 0004.
    EXPECT_EQ(form.FcurLstvData, window.GetLstvData("0004"));
    // The typed desk is now reserved with Flag 2, and the desk shown first is left free.
    EXPECT_EQ(count("select Flag from zzgl where SerialNumber='0004'"), 2);
    EXPECT_EQ(count("select Flag from zzgl where SerialNumber='0002'"), 0);
}

TEST_P(ReservationTest, the_form_is_finger_sized_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0004");
    TfrmScheduleAccount form;
    form.FLstvData = &record;
    form.FormShow();
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        // tooSmallForFinger lists the widgets that are too small, so an empty join means none.
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_P(ReservationTest, no_at_the_question_writes_nothing_even_with_a_bad_guest_count)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0004");
    TfrmScheduleAccount form;
    form.FLstvData = &record;
    form.FormShow();
    form.edtGuestNumber->setText("x");
    const QString before = state();
    // With answer 0 only the question appears; with answer 1 the question appears again and then
    // the error, three boxes in all.
    boxes.queueAnswer(0);
    form.btydqrClick();
    EXPECT_EQ(boxes.texts(), QStringList {"确定要预定吗？"});
    boxes.queueAnswer(1);
    form.btydqrClick();
    ASSERT_EQ(boxes.shown().size(), 3);
    EXPECT_EQ(boxes.shown()[2].text, QStringLiteral("x不是数字"));
    EXPECT_EQ(boxes.shown()[2].caption, QStringLiteral("提示"));
    // Neither the declined try nor the bad count changes either table.
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReservationTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
