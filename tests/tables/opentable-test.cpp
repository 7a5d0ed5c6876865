// Opening a desk: numbers, the desk row, the reservation, the log row and the refusals.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/tables/forms/tablesforms.h>
#include <frontdesk/tables/forms/wnOpenAccount.h>
#include <frontdesk/tables/opentable.h>

#include <common/GlobalVal.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class OpenTableTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base set-up skipped this engine or failed fatally there is no usable database,
        // so seeding is skipped too.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests depend on the desks these two seed scripts create, such as 0001 with one
        // settled bill, reserved desk 0003 and free desk 0012.
        m_database->seed(QStringLiteral("mainwindow.sql"));
        m_database->seed(QStringLiteral("tables.sql"));
        // The till number is written into column 16 of each log row, and ReleaseOwnDeskLocks uses
        // it to pick this till's claims.
        GstrMachineNo = QStringLiteral("001");
    }

    // Only these five columns are loaded, so status, water number, servicer and guest fields stay
    // default until an open fills them; a missing serial returns a default struct with an empty
    // serial.
    TLstvData desk(const QString &serialNumber)
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select SerialNumber, DeskName, Flag, ScheduledTime, "
                                "RetentionTime from zzgl where SerialNumber=?"),
                 {serialNumber});
        TLstvData d;
        if (q.next()) {
            d.strSerialNumber = q.value(0).toString();
            d.strDeskName = q.value(1).toString();
            d.intFlag = q.value(2).toInt();
            d.strScheduledTime = q.value(3).toString();
            d.strRetentionTime = q.value(4).toString();
        }
        return d;
    }

    // The start time is fixed so the struct and the desk row can be compared with an exact string.
    static OpenTableInput input(const QString &guests, const QString &servicer = QString(),
                                const QString &info = QString())
    {
        OpenTableInput in;
        in.guestNumberText = guests;
        in.servicerNoText = servicer;
        in.guestInfo = info;
        in.startTime = QStringLiteral("2024-05-02 12:00:00");
        return in;
    }

    // Returns every column of the first row in select order, or an empty list when nothing
    // matches, so the size asserts catch a missing row.
    QVariantList row(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db().sql());
        db().run(q, sql, values);
        QVariantList r;
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
        }
        return r;
    }

    int count(const QString &table)
    {
        // The table name is appended straight into the SQL text, so only literal table names are
        // passed.
        return db().scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }
};

TEST_P(OpenTableTest, opening_a_free_desk_gives_the_next_bill_and_logs_it)
{
    // 0001 has one settled line of water number 1.
    TLstvData d = desk(QStringLiteral("0001"));
    // An empty string means the desk was opened; any refusal comes back as its message text.
    ASSERT_EQ(OpenTable::open(
                  db(), d,
                  input(QStringLiteral("4"), QStringLiteral("5"), QStringLiteral(" 生日 'vip' "))),
              QString());

    EXPECT_EQ(d.intFlag, 1);
    EXPECT_EQ(d.strStatus, QStringLiteral("占用"));
    // One above the water number 1 of the desk's only settled line.
    EXPECT_EQ(d.intWaterNo, 2);
    // Serial 0001 followed by water number 2 gives 00012.
    EXPECT_EQ(d.strOddNumbers, QStringLiteral("00012"));
    EXPECT_EQ(d.intGuestNumber, 4);
    // The typed 5 is left-padded with zeros to four digits.
    EXPECT_EQ(d.strServicerNo, QStringLiteral("0005"));
    EXPECT_EQ(d.strServicerName, QStringLiteral("小张"));
    // The guest info is trimmed at both ends but its inner space and quote marks are kept as
    // typed.
    EXPECT_EQ(d.strGuestInfo, QStringLiteral("生日 'vip'"));
    EXPECT_EQ(d.strStartTime, QStringLiteral("2024-05-02 12:00:00"));

    const QVariantList zzgl = row(QStringLiteral(
        "select Flag, Status, GuestNumber, WaterNo, OddNumbers, ServicerNo, GuestInfo, "
        "StartTime, CurDiscounted, CurDiscountYHed, ServicerName from zzgl "
        "where SerialNumber='0001'"));
    ASSERT_EQ(zzgl.size(), 11);
    EXPECT_EQ(zzgl[0].toInt(), 1);
    EXPECT_EQ(zzgl[1].toString(), QStringLiteral("占用"));
    EXPECT_EQ(zzgl[2].toInt(), 4);
    EXPECT_EQ(zzgl[3].toInt(), 2);
    EXPECT_EQ(zzgl[4].toString(), QStringLiteral("00012"));
    EXPECT_EQ(zzgl[5].toString(), QStringLiteral("0005"));
    EXPECT_EQ(zzgl[6].toString(), QStringLiteral("生日 'vip'"));
    EXPECT_EQ(zzgl[7].toString(), QStringLiteral("2024-05-02 12:00:00"));
    // A fresh bill starts with CurDiscounted 1.0 and a zero CurDiscountYHed.
    EXPECT_EQ(zzgl[8].toDouble(), 1.0);
    EXPECT_EQ(Money::fromVariant(zzgl[9]), Money());
    EXPECT_EQ(zzgl[10].toString(), QStringLiteral("小张"));

    const QVariantList log = row(QStringLiteral("select * from zzczjl"));
    // The log row has 18 columns; column 0 is not checked.
    ASSERT_EQ(log.size(), 18);
    EXPECT_EQ(log[1].toString(), QStringLiteral("开台"));
    // 19 characters is the length of a yyyy-MM-dd hh:mm:ss stamp.
    EXPECT_EQ(log[2].toString().size(), 19);
    EXPECT_EQ(log[3].toString(), QStringLiteral("0001"));
    EXPECT_EQ(log[4].toString(), QStringLiteral("A1"));
    EXPECT_EQ(log[5].toString(), QStringLiteral("00012"));
    EXPECT_EQ(log[6].toInt(), 4);
    // The log keeps the servicer number and name joined by a bar.
    EXPECT_EQ(log[7].toString(), QStringLiteral("0005|小张"));
    EXPECT_EQ(log[8].toString(), QStringLiteral("生日 'vip'"));
    // Columns 9 to 13 carry nothing for an opening.
    for (int i = 9; i <= 13; ++i)
        EXPECT_EQ(log[i].toString(), QString()) << i;
    EXPECT_EQ(Money::fromVariant(log[14]), Money());
    EXPECT_EQ(Money::fromVariant(log[15]), Money());
    // The till number set in SetUp.
    EXPECT_EQ(log[16].toString(), QStringLiteral("001"));
    EXPECT_EQ(log[17].toString(), QString());
}

TEST_P(OpenTableTest, guest_counts_and_servicer_numbers_as_typed)
{
    struct Case
    {
        const char *guests;
        const char *servicer;
        const char *refusal; // empty: opened
        int storedGuests;
        const char *storedServicer;
        const char *servicerName;
    };
    // Cases: an empty count becomes 1 and 0 is kept; " 12345 " is trimmed and only its last four
    // digits 2345 are stored; 77 is padded to 0077 and no name is found; a count with a leading
    // space, letters or a minus sign is refused, so counts are not trimmed the way servicer
    // numbers are.
    const Case cases[] = {
        {"", "", "", 1, "", ""},
        {"0", " 12345 ", "", 0, "2345", "小赵"},
        {"2", "77", "", 2, "0077", ""},
        {" 3", "", " 3不是数字", 0, "", ""},
        {"abc", "", "abc不是数字", 0, "", ""},
        {"-1", "", "-1不是数字", 0, "", ""},
    };
    // Each case first resets desk 0012 to free with a stale servicer name, so every success must
    // overwrite that name, with an empty one when none is found.
    for (const Case &c : cases) {
        // The name of the desk's last bill never stays beside the new number.
        db().exec(QStringLiteral("update zzgl set Flag=0, ServicerName='老周' where "
                                 "SerialNumber='0012'"));
        TLstvData d = desk(QStringLiteral("0012"));
        const int logged = count(QStringLiteral("zzczjl"));
        const QString refusal = OpenTable::open(
            db(), d, input(QString::fromUtf8(c.guests), QString::fromUtf8(c.servicer)));
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal)) << c.guests;
        // A refused open writes no log row and leaves the caller's struct closed.
        if (!refusal.isEmpty()) {
            EXPECT_EQ(count(QStringLiteral("zzczjl")), logged) << c.guests;
            EXPECT_EQ(d.intFlag, 0);
            continue;
        }
        EXPECT_EQ(d.intGuestNumber, c.storedGuests) << c.guests;
        EXPECT_EQ(d.strServicerNo, QString::fromUtf8(c.storedServicer)) << c.servicer;
        EXPECT_EQ(d.strServicerName, QString::fromUtf8(c.servicerName)) << c.servicer;
        // The desk row must agree with the struct that was returned.
        EXPECT_EQ(
            row(QStringLiteral("select ServicerNo, ServicerName from zzgl where "
                               "SerialNumber='0012'")),
            (QVariantList {QString::fromUtf8(c.storedServicer), QString::fromUtf8(c.servicerName)}))
            << c.servicer;
    }
}

TEST_P(OpenTableTest, water_numbers_never_repeat_on_a_desk)
{
    // 0012 never had a settled bill; each open that is given back by a cancel still counts.
    TLstvData d = desk(QStringLiteral("0012"));
    // The first open of 0012 takes water number 1, giving 00121.
    ASSERT_EQ(OpenTable::open(db(), d, input(QStringLiteral("1"))), QString());
    EXPECT_EQ(d.strOddNumbers, QStringLiteral("00121"));
    // The desk row is deleted and recreated with WaterNo 0, so the expected 2 shows the next
    // number does not come from the row's WaterNo.
    db().exec(QStringLiteral("delete from zzgl where SerialNumber='0012'"));
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, WaterNo, "
                             "Conflict) values ('0012', 'B12', 0, 0, 0)"));
    d = desk(QStringLiteral("0012"));
    ASSERT_EQ(OpenTable::open(db(), d, input(QStringLiteral("1"))), QString());
    EXPECT_EQ(d.intWaterNo, 2);
}

TEST_P(OpenTableTest, opening_a_reserved_desk_marks_only_its_reservation_arrived)
{
    TLstvData d = desk(QStringLiteral("0003"));
    OpenTableInput in = input(QStringLiteral("4"));
    // Only a reservation whose scheduled time matches this input is marked arrived.
    in.reserved = true;
    in.scheduledTime = QStringLiteral("2024-05-02 18:00:00");
    in.retentionTime = QStringLiteral(" 2024-05-02 19:00 ");
    ASSERT_EQ(OpenTable::open(db(), d, in), QString());
    // Serial 0003 followed by water number 4.
    EXPECT_EQ(d.strOddNumbers, QStringLiteral("00034"));
    EXPECT_EQ(db().scalar(QStringLiteral("select Status from ydjl where "
                                         "ScheduledTime='2024-05-02 18:00:00'"))
                  .toString(),
              QStringLiteral("客人已到"));
    // A reservation with another scheduled time keeps its status.
    EXPECT_EQ(db().scalar(QStringLiteral("select Status from ydjl where "
                                         "ScheduledTime='2024-05-03 18:00:00'"))
                  .toString(),
              QStringLiteral("预订中"));
    // The desk row keeps its reservation times.
    EXPECT_EQ(db().scalar(QStringLiteral("select ScheduledTime from zzgl where "
                                         "SerialNumber='0003'"))
                  .toString(),
              QStringLiteral("2024-05-02 18:00:00"));
}

TEST_P(OpenTableTest, a_desk_another_till_opened_meanwhile_is_refused_untouched)
{
    // The struct is read while the desk is free, then the row is changed under it; the refusal
    // must come from the database, not from this stale struct.
    TLstvData d = desk(QStringLiteral("0001"));
    db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', OddNumbers='00012' "
                             "where SerialNumber='0001'"));
    EXPECT_EQ(OpenTable::open(db(), d, input(QStringLiteral("2"))),
              QStringLiteral("请选择一个空闲或预定的桌帐！"));
    // Besides the untouched struct, no log row and no deskwatermark row are written, so no water
    // number is used up.
    EXPECT_EQ(d.intFlag, 0);
    EXPECT_EQ(count(QStringLiteral("zzczjl")), 0);
    EXPECT_EQ(count(QStringLiteral("deskwatermark")), 0);
}

TEST_P(OpenTableTest, a_desk_another_till_holds_is_refused_untouched_and_a_free_one_released)
{
    // Conflict holds the number of the till that claims the desk; 3 is not this till.
    db().exec(QStringLiteral("update zzgl set Conflict=3 where SerialNumber='0001'"));
    // The snapshot covers whole tables, so any write to the desk or the log fails the comparison.
    const QString before = snapshot({QStringLiteral("zzgl"), QStringLiteral("zzczjl")});
    TLstvData d = desk(QStringLiteral("0001"));
    EXPECT_EQ(OpenTable::open(db(), d, input(QStringLiteral("2"))),
              QStringLiteral("此桌帐正在被其他前台操作,现在不能操作!"));
    EXPECT_EQ(snapshot({QStringLiteral("zzgl"), QStringLiteral("zzczjl")}), before);

    // Opened without a form's claim, the claim ends with the opening; under this till's own
    // form's claim, the desk stays the form's.
    const struct
    {
        const char *holder;
        int after;
    } cases[] {{"0", 0}, {"null", 0}, {"1", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holder);
        // The holder is spliced in as a SQL literal, so "null" stores a NULL Conflict.
        db().exec(QStringLiteral("update zzgl set Flag=0, Status='空闲', Conflict=")
                  + QLatin1String(c.holder) + QStringLiteral(" where SerialNumber='0012'"));
        d = desk(QStringLiteral("0012"));
        ASSERT_EQ(OpenTable::open(db(), d, input(QStringLiteral("2"))), QString());
        // A NULL Conflict reads back as 0 through toInt.
        EXPECT_EQ(db().scalar(QStringLiteral("select Conflict from zzgl where SerialNumber='0012'"))
                      .toInt(),
                  c.after);
    }

    // A desk deleted meanwhile is refused as held.
    d = desk(QStringLiteral("0012"));
    // The row disappears after the struct was read, and the open reports it with the held-desk
    // message.
    db().exec(QStringLiteral("delete from zzgl where SerialNumber='0012'"));
    EXPECT_EQ(OpenTable::open(db(), d, input(QStringLiteral("2"))),
              QStringLiteral("此桌帐正在被其他前台操作,现在不能操作!"));
}

TEST_P(OpenTableTest, start_up_releases_only_this_tills_desk_locks)
{
    db().exec(QStringLiteral("update zzgl set Conflict=1 where SerialNumber in ('0001','0002')"));
    GstrMachineNo = QStringLiteral("001");
    // Two desks were set to Conflict 1, and the count returned is the number of claims released.
    EXPECT_EQ(ReleaseOwnDeskLocks(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zzgl where Conflict<>0")).toInt(),
              1); // 0101, held by till 3
    GstrMachineNo = QStringLiteral("x");
    // A machine number that matches no claim releases none.
    EXPECT_EQ(ReleaseOwnDeskLocks(), 0);
}

// A separate fixture so the form tests get their own per-engine instantiation.
class TfrmOpenAccountTest : public OpenTableTest
{
};

TEST_P(TfrmOpenAccountTest, shows_the_desk_and_opens_it)
{
    // Widgets need a QApplication before the form is built.
    ensureTestApplication();
    TLstvData d = desk(QStringLiteral("0003"));
    d.strRetentionTime = QStringLiteral("2024-05-02 19:00");
    TfrmOpenAccount form;
    form.FLstvData = &d;
    // FormShow fills the labels from FLstvData; Fboolresult stays false until a desk is actually
    // opened.
    form.FormShow();
    EXPECT_FALSE(form.Fboolresult);
    // The desk label is the serial and desk name joined by a bar.
    EXPECT_EQ(form.lblDesknames->text(), QStringLiteral("0003|A3"));
    EXPECT_EQ(form.edtGuestNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(form.lblStartTimeValue->text().size(), 19);
    // Desk 0003 is reserved, so its schedule label is shown with the reservation time.
    EXPECT_FALSE(form.lblScheduleTimeValue->isHidden());
    EXPECT_EQ(form.lblScheduleTimeValue->text(), QStringLiteral("2024-05-02 18:00:00"));

    // Message boxes are recorded here instead of blocking the test.
    ScriptedMessageBoxes boxes;
    // A count with a trailing character is refused with exactly one box, and nothing is logged.
    form.edtGuestNumber->setText(QStringLiteral("3人"));
    form.btnOpenDeskClick();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("3人不是数字"));
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_FALSE(form.Fboolresult);
    EXPECT_EQ(count(QStringLiteral("zzczjl")), 0);

    form.edtGuestNumber->setText(QStringLiteral("3"));
    // The start time on the desk is the one the form displayed, and the desk's reservation is
    // marked arrived.
    form.btnOpenDeskClick();
    EXPECT_TRUE(form.Fboolresult);
    EXPECT_EQ(d.intGuestNumber, 3);
    EXPECT_EQ(d.strStartTime, form.lblStartTimeValue->text());
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from ydjl where Status='客人已到'")).toInt(),
        1);
}

TEST_P(TfrmOpenAccountTest, cancel_leaves_everything_untouched)
{
    ensureTestApplication();
    TLstvData d = desk(QStringLiteral("0001"));
    TfrmOpenAccount form;
    form.FLstvData = &d;
    form.FormShow();
    form.btnCancel->click();
    EXPECT_FALSE(form.Fboolresult);
    EXPECT_EQ(d.intFlag, 0);
    EXPECT_EQ(count(QStringLiteral("zzczjl")), 0);
}

TEST_P(TfrmOpenAccountTest, its_keypad_fits_a_finger_on_every_screen_and_types_the_guests)
{
    ensureTestApplication();
    // Every till screen has a matching size entry, so no screen goes unchecked.
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        TLstvData d = desk(QStringLiteral("0001"));
        TfrmOpenAccount form;
        form.FLstvData = &d;
        placeOnScreen(&form, screen);
        EXPECT_TRUE(fitsScreen(&form, screen));
        // Every button of form.b and the four named buttons must be reachable and at least
        // fingerHeight tall.
        QList<QPushButton *> keys(std::begin(form.b), std::end(form.b));
        keys << form.btnBackspace << form.btnEnter << form.btnOpenDesk << form.btnCancel;
        for (QPushButton *key : keys) {
            EXPECT_TRUE(reachableOnScreen(key)) << key->objectName().toStdString();
            EXPECT_GE(key->height(), fingerHeight) << key->objectName().toStdString();
        }
        // Touches only: the guest count typed on the keypad, then on to the next box.
        form.activateWindow();
        form.edtGuestNumber->setFocus();
        form.edtGuestNumber->selectAll();
        // The default text is selected first, so these four clicks must leave 13 in the box.
        for (QPushButton *key : {form.b[1], form.b[2], form.btnBackspace, form.b[3]})
            key->click();
        // Queued events are handled before the text is read.
        QApplication::processEvents();
        EXPECT_EQ(form.edtGuestNumber->text(), QStringLiteral("13"));
        form.close();
    }
}

TEST(TablesFormsTest, the_main_window_opens_desks_with_this_form)
{
    // Cleared first, so the check shows that InitTablesForms itself sets the open form.
    mainWindowForms().openAccount = nullptr;
    InitTablesForms();
    EXPECT_TRUE(static_cast<bool>(mainWindowForms().openAccount));
}

// Each suite runs once for each engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, OpenTableTest, ::testing::ValuesIn(testEngines()), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, TfrmOpenAccountTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
