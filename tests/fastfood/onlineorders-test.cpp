// Online orders at the till: the list's statements, rejection, seating a reservation and a
// self-service turn, the state rows, and the list form.
#include "onlineorderstest.h"

#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/fastfood/forms/WnTakeAway.h>
#include <frontdesk/fastfood/forms/ddtxfrm.h>
#include <frontdesk/fastfood/forms/onlineorderforms.h>
#include <frontdesk/fastfood/forms/wlddfrm.h>
#include <frontdesk/fastfood/forms/wlddjcfrm.h>
#include <frontdesk/fastfood/forms/wlddscfrm.h>
#include <frontdesk/fastfood/onlineorderdelivery.h>
#include <frontdesk/fastfood/onlineorders.h>
#include <frontdesk/fastfood/onlineorderseating.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/onlineorderreminder.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <atomic>
#include <thread>

namespace {

using namespace MoneyLiterals;

// The one time every rejection, seating and delivery here is given, so the times they stamp do not
// follow the clock. Times read back from the orders, such as payment times, differ from it.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0));

/** Whether a modal window blocks a window, as the last event Qt sent it about that says. */
class BlockWatch : public QObject
{
public:
    // Installs itself as an event filter on the window given, for as long as the watch exists.
    explicit BlockWatch(QObject *window) { window->installEventFilter(this); }
    // False until Qt sends the window a WindowBlocked event.
    bool blocked = false;

protected:
    // Only WindowBlocked and WindowUnblocked move the flag, each to its own value. Returning false
    // lets every event reach the window unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            blocked = event->type() == QEvent::WindowBlocked;
        return false;
    }
};

// Fixture whose tests act on stored reservation R1, takeaway order T1 and self-service order Z1.
// Its helpers build seating requests from the till's globals and read back the state rows and
// everything a refused action must leave untouched.
class OnlineOrdersTest : public OnlineOrderStoreTest
{
protected:
    // A reservation request for R1 at the table as typed, made by the cashier and till held in the
    // globals.
    SeatingRequest reservation(const char *table) const
    {
        SeatingRequest r;
        r.kind = OnlineOrderKind::Reservation;
        r.orderNum = QStringLiteral("R1");
        r.table = QString::fromUtf8(table);
        r.by = {GstrCashierNo, GstrCashierName, GstrMachineNo};
        return r;
    }

    // The same request turned into self-service order Z1 with its turn number. join asks the
    // seating to join the desk's open bill instead of needing a free desk.
    SeatingRequest turn(const char *number, const char *table, bool join) const
    {
        SeatingRequest r = reservation(table);
        r.kind = OnlineOrderKind::SelfService;
        r.orderNum = QStringLiteral("Z1");
        r.turn = QString::fromLatin1(number);
        r.joinOpenBill = join;
        return r;
    }

    QString text(const QString &sql, const QVariantList &values = {}) const
    {
        return db().scalar(sql, values).toString();
    }

    // One string per row of t_wm_order_update in key order: OddNumbers, Status, Names,
    // Transmission, Flag and UpdateType joined by commas. A seated self-service turn reads with
    // Status 4, Flag zz and its turn number in UpdateType.
    QStringList stateRows() const
    {
        QStringList rows;
        DbRows r = db().rows(QStringLiteral("select OddNumbers||','||Status||','||Names||','||"
                                            "Transmission||','||Flag||','||UpdateType from "
                                            "t_wm_order_update order by zj"));
        while (r.next())
            rows << r.value(0).toString();
        return rows;
    }

    // The status of every order record of both kinds, followed by the rows of the five tables a
    // rejection, seating or delivery writes. Equal values before and after show that an action
    // wrote nothing.
    QString everything() const
    {
        QString states;
        for (const char *sql : {"select status from t_wm_order_records order by id",
                                "select status from t_zz_order_records order by id"}) {
            DbRows r = db().rows(QString::fromLatin1(sql));
            while (r.next())
                states += r.value(0).toString() + QLatin1Char(',');
        }
        return states
            + snapshot({QStringLiteral("zzgl"), QStringLiteral("xsmx"), QStringLiteral("fkd"),
                        QStringLiteral("zzczjl"), QStringLiteral("t_wm_order_update")});
    }
};

// Each search binds the typed text as a value, so the quote and or-clause typed for a takeaway
// search match nothing rather than every order. The empty self-service search lists Z1 twice, once
// for each stored turn.
TEST_P(OnlineOrdersTest, searches_bind_the_typed_text)
{
    struct Case
    {
        OnlineOrderKind kind;
        int item;
        const char *typed;
        QStringList found;
    };
    const Case cases[] = {
        {OnlineOrderKind::Reservation, 0, "", {QStringLiteral("R1")}},
        {OnlineOrderKind::Reservation, 2, "王", {QStringLiteral("R1")}},
        {OnlineOrderKind::Reservation, 2, "赵", {}},
        {OnlineOrderKind::Takeaway, 3, "13", {QStringLiteral("T1")}},
        {OnlineOrderKind::Takeaway, 1, "x' or '1'='1", {}},
        {OnlineOrderKind::SelfService, 3, "0001", {QStringLiteral("Z1")}},
        {OnlineOrderKind::SelfService, 0, "", {QStringLiteral("Z1"), QStringLiteral("Z1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const OnlineOrderList::Statement s
            = OnlineOrderList::orders(c.kind, c.item, QString::fromUtf8(c.typed));
        QStringList found;
        Query q(db());
        q.setSql(s.sql, s.values);
        q.open();
        for (int r = 0; r < q.recordCount(); ++r)
            found << q.valueAt(r, q.fieldIndex(QStringLiteral("orderNum"))).toString();
        EXPECT_EQ(found, c.found);
    }
}

// A rejection writes its state row once. A second rejection of R1, as from a stale list, is
// refused with alreadyHandled and adds no row. In the stored name, the brackets and comma become
// their full-width forms, so the name in the comma-joined row holds no ASCII comma. Rejecting turn
// 2 of Z1 leaves turn 1 at 接单.
TEST_P(OnlineOrdersTest, a_rejection_is_written_once_with_a_listable_name)
{
    EXPECT_EQ(OnlineOrderList::reject(db(), OnlineOrderKind::Reservation, QStringLiteral("R1"), {},
                                      QStringLiteral("张[三],"), kNow),
              QString());
    // A stale list on this or another till.
    EXPECT_EQ(OnlineOrderList::reject(db(), OnlineOrderKind::Reservation, QStringLiteral("R1"), {},
                                      QStringLiteral("李四"), kNow),
              OnlineOrderText::alreadyHandled);
    EXPECT_EQ(OnlineOrderList::reject(db(), OnlineOrderKind::SelfService, QStringLiteral("Z1"),
                                      QStringLiteral("2"), QStringLiteral("李四"), kNow),
              QString());
    EXPECT_EQ(text(QStringLiteral("select status from t_wm_order_records where orderNum='R1'")),
              OnlineOrderText::rejected);
    EXPECT_EQ(text(QStringLiteral("select status from t_zz_order_records where orderType='1'")),
              QStringLiteral("接单"));
    EXPECT_EQ(stateRows(),
              (QStringList {QStringLiteral("R1,3,张［三］，,0,dd,0"),
                            QStringLiteral("Z1,3,李四,0,zz,2")}));
}

TEST_P(OnlineOrdersTest, a_reservation_is_seated_with_its_lines_prepaid_row_log_and_state)
{
    const SeatingOutcome out = OnlineOrderSeating::seat(db(), reservation("1"), kNow);
    ASSERT_EQ(out.refusal, QString());
    // Table "1" is found as desk 0001.
    EXPECT_EQ(out.table, QStringLiteral("0001"));
    EXPECT_EQ(out.bill, QStringLiteral("00011"));
    // The desk becomes occupied under the new bill, with the order's guest count and guest text.
    EXPECT_EQ(text(QStringLiteral("select Status||'|'||Flag||'|'||OddNumbers||'|'||GuestNumber"
                                  "||'|'||GuestInfo from zzgl where SerialNumber='0001'")),
              QStringLiteral("占用|1|00011|4|王五 139"));
    // The known dish takes the menu's columns; the other one becomes a temporary dish.
    EXPECT_EQ(text(QStringLiteral("select LargeClass||'|'||PriceMode||'|'||Flag||'|'||bz8||'|'||"
                                  "bz9||'|'||Flavor||'|'||GuestInfo||'|'||ename from xsmx where "
                                  "ProductNo='00101'")),
              QStringLiteral("热菜|网络订单|网上点菜|R1|00001|少辣|王五 139|Chicken"));
    EXPECT_EQ(text(QStringLiteral("select LargeClass||'|'||InClass||'|'||coalesce(ename,'NULL') "
                                  "from xsmx where ProductNo='99999'")),
              QStringLiteral("临时菜||NULL"));
    // The two lines come to 66.5 yuan, and the single payment row below carries the same amount,
    // marked paid and settled, so the bill starts prepaid.
    EXPECT_EQ(Money::fromVariant(db().scalar(
                  QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers='00011'"))),
              66.5_yuan);
    // Both lines are unsent (IsOrder 0) in the seating's batch until the tickets are printed.
    EXPECT_EQ(text(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                  "IsOrder=0 and bs2=?"),
                   {out.batch}),
              QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from fkd")), QStringLiteral("1"));
    // The payment time is the order's own, not kNow.
    EXPECT_EQ(text(QStringLiteral("select DeskNo||'|'||OddNumbers||'|'||PaymentMethod||'|'||Flag||"
                                  "'|'||Checkout||'|'||PaymentTime from fkd")),
              QStringLiteral("0001|00011|支付宝|付款|1|2026-12-14 10:00:00"));
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral("select PaymentMoney from fkd"))),
              66.5_yuan);
    // The seating is logged once in zzczjl against desk 0001 and the new bill.
    EXPECT_EQ(text(QStringLiteral("select Operation||'|'||OlddeskNo||'|'||OldOddNumbers from "
                                  "zzczjl")),
              QStringLiteral("网络订单就餐|0001|00011"));
    EXPECT_EQ(db().scalar(QStringLiteral("select Number from zzczjl")).toDouble(), 3.0);
    EXPECT_EQ(text(QStringLiteral("select status from t_wm_order_records where orderNum='R1'")),
              OnlineOrderText::seated);
    // A reservation's state row has Status 4 and UpdateType 0.
    EXPECT_EQ(stateRows(), QStringList {QStringLiteral("R1,4,张三,0,dd,0")});

    // Printing the tickets sends both lines, after which both read IsOrder 1.
    OnlineOrderSeating::printTickets(out);
    EXPECT_EQ(text(QStringLiteral("select count(*) from xsmx where IsOrder=1")),
              QStringLiteral("2"));
}

// Every case is compared with one snapshot taken before all of them, so a case that wrote anything
// would also fail every later case. The tables are: " " a blank table; "77" a desk not found;
// "0004" a desk of another till; "0003|A3" desk 0003 given as number and name, which is locked;
// and "2" the occupied desk 0002.
TEST_P(OnlineOrdersTest, refused_seatings_write_nothing)
{
    struct Case
    {
        const char *name;
        SeatingRequest request;
        QString refusal;
    };
    const Case cases[] = {
        {"no table", reservation(" "), OnlineOrderSeating::noTable},
        {"unknown desk", reservation("77"), OnlineOrderSeating::noDesk},
        {"another till's desk", reservation("0004"), OnlineOrderSeating::noDesk},
        {"locked desk", reservation("0003|A3"), OnlineOrderSeating::deskLocked},
        {"occupied desk", reservation("2"), OnlineOrderSeating::deskNotFree},
        // The turn was asked about a free desk that another till occupied meanwhile.
        {"desk taken since", turn("1", "0002", false), OnlineOrderSeating::deskNotFree},
    };
    const QString before = everything();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnlineOrderSeating::seat(db(), c.request, kNow).refusal, c.refusal);
        EXPECT_EQ(everything(), before);
    }
}

TEST_P(OnlineOrdersTest, a_desk_taken_between_the_checks_and_the_seating_is_not_taken_twice)
{
    // Another till opens the desk after this one checked it: the guarded update finds it
    // occupied, and the order, its lines and the desk stay as they were.
    OnlineOrderSeating::setStepObserver([this](const char *step) {
        if (QLatin1String(step) == QLatin1String("checked"))
            db().exec(QStringLiteral("update zzgl set Flag=1,Status='占用',OddNumbers='00019' "
                                     "where SerialNumber='0001'"));
    });
    const SeatingOutcome out = OnlineOrderSeating::seat(db(), reservation("0001"), kNow);
    // Cleared at once, so no later seating in this process calls the observer and its capture of
    // this fixture.
    OnlineOrderSeating::setStepObserver(nullptr);
    EXPECT_EQ(out.refusal, OnlineOrderSeating::deskNotFree);
    EXPECT_EQ(text(QStringLiteral("select count(*) from xsmx")), QStringLiteral("0"));
    EXPECT_EQ(text(QStringLiteral("select status from t_wm_order_records where orderNum='R1'")),
              QStringLiteral("客户已确认"));
    EXPECT_TRUE(stateRows().isEmpty());
}

TEST_P(OnlineOrdersTest, a_self_service_turn_joins_the_open_bill_of_its_desk)
{
    // The check tells a free desk from an occupied one before seating; desk 0002 already holds
    // open bill 00023.
    const SeatingCheck check = OnlineOrderSeating::check(db(), turn("1", "0002", false));
    EXPECT_TRUE(check.occupied);
    // Joining is asked for, so the occupied desk is no reason to refuse here.
    const SeatingOutcome out = OnlineOrderSeating::seat(db(), turn("1", "0002", true), kNow);
    ASSERT_EQ(out.refusal, QString());
    EXPECT_EQ(out.bill, QStringLiteral("00023"));
    EXPECT_EQ(text(QStringLiteral("select PriceMode||'|'||Flag||'|'||GuestInfo||'|'||bz8 from "
                                  "xsmx where OddNumbers='00023'")),
              QStringLiteral("自助订单|自助点菜|李四|Z1"));
    EXPECT_EQ(text(QStringLiteral("select OddNumbers from zzgl where SerialNumber='0002'")),
              QStringLiteral("00023"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from fkd")), QStringLiteral("0")); // unpaid

    // The second turn opens the free desk it was scanned at, paid by WeChat.
    const SeatingOutcome second = OnlineOrderSeating::seat(db(), turn("2", "0001", false), kNow);
    ASSERT_EQ(second.refusal, QString());
    // The free desk opens at the order's time, not at kNow.
    EXPECT_EQ(text(QStringLiteral("select StartTime from zzgl where SerialNumber='0001'")),
              QStringLiteral("2026-12-14 11:20:00"));
    // The turn's payment row holds its method and an empty payment time.
    EXPECT_EQ(text(QStringLiteral("select PaymentMethod||'|'||PaymentTime||'|' from fkd")),
              QStringLiteral("微信支付||"));
    // Each turn writes its own state row, with its turn number in UpdateType.
    EXPECT_EQ(
        stateRows(),
        (QStringList {QStringLiteral("Z1,4,张三,0,zz,1"), QStringLiteral("Z1,4,张三,0,zz,2")}));
}

// A turn joining an occupied desk takes the bill's unsent lines into its batches as the bill
// screen's send would: the dishes and gifts with its own lines, the returns apart.
TEST_P(OnlineOrdersTest, a_turn_joining_a_desk_batches_its_unsent_lines_as_a_send_does)
{
    // Builds a line of bill 00023 at desk 0002 for dish 00101 at 20 yuan, with the flag given.
    auto line = [](const char *flag) {
        return SaleLineRow(QStringLiteral("00023"))
            .desk(QStringLiteral("0002"))
            .dish(QStringLiteral("00101"), QStringLiteral("宫保鸡丁"))
            .priced(20_yuan)
            .set(QStringLiteral("Flag"), QString::fromUtf8(flag));
    };
    const qint64 ordered = line("点菜").insert(db());
    const qint64 gift = line("赠送").insert(db());
    // An empty flag, then returned(), makes this the return line.
    const qint64 returned = line("").returned(20_yuan, 1).insert(db());
    // A line already sent keeps the batch it was sent with.
    const qint64 sent = line("点菜").sent(QStringLiteral("earlier")).insert(db());
    const SeatingOutcome out = OnlineOrderSeating::seat(db(), turn("1", "0002", true), kNow);
    ASSERT_EQ(out.refusal, QString());
    const auto batchOf = [this](qint64 zj) {
        return text(QStringLiteral("select coalesce(bs2,'') from xsmx where zj=?"), {zj});
    };
    EXPECT_EQ(batchOf(ordered), out.batch);
    EXPECT_EQ(batchOf(gift), out.batch);
    EXPECT_EQ(batchOf(returned), out.returnBatch);
    EXPECT_EQ(batchOf(sent), QStringLiteral("earlier"));
    // The turn's own line, with order number Z1 in bz8, shares the batch of the bill's dish and
    // gift.
    EXPECT_EQ(text(QStringLiteral("select bs2 from xsmx where bz8='Z1'")), out.batch);
}

// The till stopped after seating an order and before sending its lines: the bill screen's
// send takes them to the kitchen, and the bill's kitchen requests work again.
TEST_P(OnlineOrdersTest, lines_a_seating_left_unsent_go_out_with_the_bill_screens_send)
{
    // With these two settings, the send below writes exactly one dyrw row.
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 1;
    struct Case
    {
        const char *name;
        SeatingRequest request;
    };
    const Case cases[]
        = {{"reservation", reservation("1")}, {"self-service turn", turn("1", "0002", true)}};
    // Both cases share the database: the reservation opens 0001 and the turn joins 0002, so
    // neither case depends on the other.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SeatingOutcome out = OnlineOrderSeating::seat(db(), c.request, kNow);
        ASSERT_EQ(out.refusal, QString());
        const QString unsent = QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                              "IsOrder=0");
        // Precondition: the seating left some of the bill's lines unsent.
        ASSERT_NE(text(unsent, {out.bill}), QStringLiteral("0"));
        const int tickets = db().scalar(QStringLiteral("select count(*) from dyrw")).toInt();

        // The bill screen's send for this bill and desk must send lines, leave none unsent and add
        // one dyrw row. Rushing the bill must then succeed.
        const SendOutcome sent = SendOrder::send(out.bill, out.table, kNow);
        EXPECT_GT(sent.lines, 0);
        EXPECT_EQ(text(unsent, {out.bill}), QStringLiteral("0"));
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw")).toInt(), tickets + 1);
        EXPECT_TRUE(LineServices::rushBill(db(), out.bill).ok());
    }
}

TEST_P(OnlineOrdersTest, a_rejection_racing_a_seating_on_another_connection_leaves_one_of_them)
{
    // Each side on its own connection; whichever claims the order first wins, the other one
    // is told and writes nothing.
    std::atomic<bool> go {false};
    QString seatRefusal;
    const DbConfig config = m_database->config();
    // The thread spins until go is set, just before the main thread rejects, so both start
    // together, each on its own connection.
    std::thread seating([&] {
        while (!go)
            std::this_thread::yield();
        // A storage error on the seating side counts as its refusal, since the seating did not go
        // through.
        try {
            seatRefusal
                = OnlineOrderSeating::seat(Database::forConfig(config), reservation("0001"), kNow)
                      .refusal;
        } catch (const StorageError &e) {
            seatRefusal = e.message();
        }
        // Called on the thread that opened the connection.
        Database::closeAllConnections();
    });
    go = true;
    const QString rejectRefusal = OnlineOrderList::reject(
        db(), OnlineOrderKind::Reservation, QStringLiteral("R1"), {}, QStringLiteral("李四"), kNow);
    seating.join();
    // Exactly one side wins: one refusal is empty and the other is not. The single state row, the
    // line count (2 if seated, 0 if rejected) and the order's status all follow the winner.
    EXPECT_NE(seatRefusal.isEmpty(), rejectRefusal.isEmpty()) << seatRefusal.toStdString();
    EXPECT_EQ(stateRows().size(), 1);
    const bool seated = seatRefusal.isEmpty();
    EXPECT_EQ(text(QStringLiteral("select count(*) from xsmx")), seated ? "2" : "0");
    EXPECT_EQ(text(QStringLiteral("select status from t_wm_order_records where orderNum='R1'")),
              seated ? OnlineOrderText::seated : OnlineOrderText::rejected);
}

// The same form is shown again for each case; the three switches decide which tabs show and which
// is current. Rejecting from b3jd asks a question first. Answer 0 leaves both rows. Answer 1
// removes the row from the grid at once and writes one state row.
TEST_P(OnlineOrdersTest, the_list_shows_the_tabs_of_the_switches_and_rejects_from_its_button)
{
    // Answers each message box from its queue in order and records every text shown.
    ScriptedMessageBoxes boxes;
    struct Case
    {
        int schedule, takeaway, self;
        QVector<bool> visible;
        int active;
    };
    const Case cases[] = {{0, 0, 1, {true, false, true}, 0},
                          {0, 0, 0, {true, false, false}, 0},
                          {0, 1, 1, {false, true, true}, 1}};
    Twlddfom form;
    for (const Case &c : cases) {
        GintWebservSchedule = c.schedule;
        GintWebservTakeAway = c.takeaway;
        GintWebservSelfhelp = c.self;
        form.FormShow();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(form.PageControl1->isTabVisible(i), c.visible[i]) << i;
        EXPECT_EQ(form.PageControl1->currentIndex(), c.active);
    }
    auto *grid = form.findChild<QTableWidget *>(QStringLiteral("DBGridEh6"));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(form.findChild<QTableWidget *>(QStringLiteral("DBGridEh5"))->rowCount(), 1);

    boxes.queueAnswer(0); // 取消
    form.findChild<QPushButton *>(QStringLiteral("b3jd"))->click();
    EXPECT_EQ(grid->rowCount(), 2);
    boxes.queueAnswer(1);
    form.findChild<QPushButton *>(QStringLiteral("b3jd"))->click();
    EXPECT_EQ(grid->rowCount(), 1); // gone at once
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("此订单已经被服务员接单,确定要拒单吗?"));
    EXPECT_EQ(stateRows().size(), 1);
}

TEST_P(OnlineOrdersTest, the_list_and_the_forms_it_opens_are_finger_sized_on_each_screen)
{
    // All three switches are on, so every tab exists to be measured.
    GintWebservSchedule = GintWebservTakeAway = GintWebservSelfhelp = 1;
    Twlddfom list;
    list.FormShow();
    // Showing the seating form fills its desk combo, which must not be empty for the check to mean
    // anything.
    Twlddjcfom seating; // its desk list is a combo box
    seating.FormShow();
    ASSERT_GT(seating.edxth->count(), 0);
    Tzzddjcfom turn;
    Twlddscfom delivery;
    // Each form is placed on each till screen and every control is checked for finger size. The
    // list is checked once per tab, since each tab shows other controls.
    for (QScreen *screen : tillScreens()) {
        for (int tab = 0; tab < list.PageControl1->count(); ++tab) {
            list.PageControl1->setCurrentIndex(tab);
            placeOnScreen(&list, screen);
            EXPECT_EQ(tooSmallForFinger(&list).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " tab " << tab;
        }
        for (QDialog *form : {static_cast<QDialog *>(&seating), static_cast<QDialog *>(&turn),
                              static_cast<QDialog *>(&delivery)}) {
            placeOnScreen(form, screen);
            EXPECT_EQ(tooSmallForFinger(form).join(QStringLiteral(", ")).toStdString(), "")
                << form->objectName().toStdString() << " on " << screen->name().toStdString();
        }
    }
}

// The seating form offers this till's free desks as "number|name" and asks before seating. After
// the yes, it reports completion and calls the refresh callback once.
TEST_P(OnlineOrdersTest, the_seating_form_offers_free_desks_and_seats_after_the_question)
{
    ScriptedMessageBoxes boxes;
    int refreshed = 0;
    Twlddjcfom form;
    // Counts the calls the form makes to the main window's refresh.
    form.FfrmmainForWlddjc = [&] { ++refreshed; };
    form.labddh->setText(QStringLiteral("R1"));
    form.FormShow();
    EXPECT_EQ(form.edxth->count(), 2); // 0001 and 0003; 0004 belongs to another till
    EXPECT_EQ(form.edxth->itemText(0), QStringLiteral("0001|A1"));
    form.edxth->setCurrentIndex(0);
    boxes.queueAnswer(1);
    form.bthtqr->click();
    EXPECT_EQ(boxes.texts(),
              (QStringList {QStringLiteral("确定要将网络订单R1安排到0001号桌就餐吗?"),
                            QStringLiteral("网络订单下单完成!")}));
    EXPECT_EQ(refreshed, 1);
}

TEST_P(OnlineOrdersTest, a_prepaid_takeaway_order_goes_out_with_its_fee_and_is_not_paid_twice)
{
    db().exec(QStringLiteral("update t_wm_order_records set payOff='已支付',payment='微信支付',"
                             "deliveryAddress=' 长江路1号 ' where orderNum='T1'"));
    const OrderConverter by {GstrCashierNo, GstrCashierName, GstrMachineNo};
    const OnlineDeliveryOutcome out
        = OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(), by, kNow);
    ASSERT_EQ(out.refusal, QString());
    EXPECT_EQ(out.bill, QStringLiteral("00000011"));
    EXPECT_EQ(out.next.oddNumbers, QStringLiteral("00000012"));
    // The dish and the fee line carry the delivery marks, the order number and one serial.
    EXPECT_EQ(
        text(QStringLiteral("select count(*) from xsmx where OddNumbers='00000011' and "
                            "bs3='送餐' and bz8='T1' and bz9='00001' and Remarks='快餐外卖'")),
        QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("select ServicerName||'|'||GuestInfo||'|'||IsOrder from xsmx "
                                  "where ProductNo='00101'")),
              QStringLiteral("张三|赵六 137|0"));
    EXPECT_EQ(text(QStringLiteral("select ProductName||'|'||LargeClass||'|'||IsOrder from xsmx "
                                  "where ProductNo='99900'")),
              QStringLiteral("送餐费|加收|1"));
    EXPECT_EQ(text(QStringLiteral("select PaymentStatus||'|'||ServiceName||'|'||ServiceNo||'|'||"
                                  "Address||'|'||Remarks from sc")),
              QStringLiteral("未收|张三||长江路1号|网络订单号:T1"));
    EXPECT_EQ(text(QStringLiteral("select PaymentMethod||'|'||Checkout from fkd")),
              QStringLiteral("微信支付|1"));
    EXPECT_EQ(stateRows(), QStringList {QStringLiteral("T1,4,张三,0,dd,0")});
    EXPECT_EQ(
        OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(), by, kNow).refusal,
        OnlineOrderText::alreadyHandled);

    // At collection only what the online payment left is owed.
    const CollectionSummary owed = Deliveries::summary(db(), out.bill, GstrMachineNo);
    EXPECT_EQ(owed.due, 33_yuan);
    EXPECT_EQ(owed.prepaid, 33_yuan);
    EXPECT_EQ(owed.toCollect, 0_yuan);
}

// An open fast-food line of this till on 00000011 makes the delivery take 00000012. The cola stays
// on 00000011 unsettled, and the 33 yuan due leaves its 5 yuan out.
TEST_P(OnlineOrdersTest, a_delivery_never_joins_a_fast_food_sale_left_open_on_the_till)
{
    // The fast-food screen left bill 00000011 open with a dish and is not showing.
    SaleLineRow(QStringLiteral("00000011"))
        .dish(QStringLiteral("D09"), QStringLiteral("可乐"))
        .priced(5_yuan)
        .set(QStringLiteral("WaterNo"), 1)
        .set(QStringLiteral("MachineNo"), GstrMachineNo)
        .set(QStringLiteral("Remarks"), QStringLiteral("快餐外卖"))
        .insert(db());
    const OnlineDeliveryOutcome out
        = OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(),
                                       {GstrCashierNo, GstrCashierName, GstrMachineNo}, kNow);
    ASSERT_EQ(out.refusal, QString());
    EXPECT_EQ(out.bill, QStringLiteral("00000012"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from xsmx where OddNumbers='00000012'")),
              QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("select OddNumbers||'|'||Checkout from xsmx where "
                                  "ProductNo='D09'")),
              QStringLiteral("00000011|0"));
    // Collecting the delivery closes only its own lines.
    const CollectionSummary owed = Deliveries::summary(db(), out.bill, GstrMachineNo);
    EXPECT_EQ(owed.due, 33_yuan);
}

// Refused whole both ways: everything() still matches the state from before the delivery, and
// again after the seating.
TEST_P(OnlineOrdersTest, an_order_whose_amounts_are_past_any_bill_is_refused_whole)
{
    // Stored by a receiver that did not check amounts: a line of 1000000 x 999999999.
    db().exec(QStringLiteral("update t_wm_order_info set materialPrice=1000000, "
                             "materialNum=999999999"));
    db().exec(QStringLiteral("update t_zz_order_info set materialPrice=1000000, "
                             "materialNum=999999999"));
    const QString before = everything();
    EXPECT_EQ(OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(),
                                           {GstrCashierNo, GstrCashierName, GstrMachineNo}, kNow)
                  .refusal,
              OnlineOrderText::amountOutOfRange);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(OnlineOrderSeating::seat(db(), reservation("1"), kNow).refusal,
              OnlineOrderText::amountOutOfRange);
    EXPECT_EQ(everything(), before);
}

// With T1's lines deleted, the delivery is refused with noLines.
TEST_P(OnlineOrdersTest, a_takeaway_order_without_lines_is_not_sent)
{
    db().exec(QStringLiteral("delete from t_wm_order_info where orderNum='T1'"));
    const QString before = everything();
    EXPECT_EQ(OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(),
                                           {GstrCashierNo, GstrCashierName, GstrMachineNo}, kNow)
                  .refusal,
              OnlineOrderDelivery::noLines);
    EXPECT_EQ(everything(), before);
}

// The deliverer is left unchosen, so each press asks the no-deliverer question. Answer 0 writes no
// sc row; answer 1 writes one and reports completion.
TEST_P(OnlineOrdersTest, the_delivery_form_names_a_missing_deliverer_and_sends_after_the_question)
{
    ScriptedMessageBoxes boxes;
    GintXtcsReceiptNumber = 0;
    Twlddscfom form;
    form.txtdh->setText(QStringLiteral("T1"));
    boxes.queueAnswer(0);
    form.bqd->click();
    EXPECT_EQ(text(QStringLiteral("select count(*) from sc")), QStringLiteral("0"));
    boxes.queueAnswer(1);
    form.bqd->click();
    EXPECT_EQ(
        boxes.texts(),
        (QStringList {DeliveryText::confirmInfoNoDeliverer, DeliveryText::confirmInfoNoDeliverer,
                      QStringLiteral("网络订单送餐完成!")}));
    EXPECT_EQ(text(QStringLiteral("select count(*) from sc")), QStringLiteral("1"));
}

// The reminder lies over the status line's texts: no desk tile, no filter and no button of the
// till under it, and a finger closes it without a title bar.
// The main window maximised on screen, with the reminder shown over it.
static void showReminderOverMain(Tfrmmain &main, QScreen *screen)
{
    placeOnScreen(&main, screen);
    main.setWindowState(Qt::WindowMaximized);
    // Lets the maximise take effect before showReminder places the reminder over the window. The
    // second pass lets the reminder's own show settle before its geometry is read.
    QApplication::processEvents();
    mainWindowForms().showReminder(main);
    QApplication::processEvents();
}

// The reminder must lie inside the screen's free area, be at least fingerHeight tall, have
// finger-sized controls and a reachable close button. It must cross none of the main window's
// visible desk list, search field, DBlab labels or push buttons, and its close button must hide
// it.
TEST_P(OnlineOrdersTest, the_reminder_covers_no_desk_nor_control_on_each_screen)
{
    ScriptedMessageBoxes boxes; // the window's start greets the cashier
    // The window-form registry is saved here and put back at the end, so the forms created for
    // this test do not stay registered.
    const MainWindowForms saved = mainWindowForms();
    CreateOnlineOrderForms();
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain main;
        showReminderOverMain(main, screen);
        const QRect reminder = ddtxfom->frameGeometry();
        EXPECT_TRUE(screen->availableGeometry().contains(reminder));
        EXPECT_GE(reminder.height(), fingerHeight);
        EXPECT_EQ(tooSmallForFinger(ddtxfom).join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_TRUE(reachableOnScreen(ddtxfom->btnClose));
        std::vector<const QWidget *> covered {main.lstvdesk, main.edtSearch};
        covered.insert(covered.end(), std::begin(main.DBlab), std::end(main.DBlab));
        // Only visible buttons are collected; the loop below still skips hidden widgets from the
        // fixed list.
        for (const QWidget *widget : main.findChildren<QPushButton *>()) {
            if (widget->isVisible())
                covered.push_back(widget);
        }
        for (const QWidget *widget : covered) {
            if (!widget->isVisible())
                continue;
            EXPECT_FALSE(
                reminder.intersects(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())))
                << widget->objectName().toStdString();
        }
        ddtxfom->btnClose->click();
        EXPECT_FALSE(ddtxfom->isVisible());
    }
    FreeOnlineOrderForms();
    mainWindowForms() = saved;
}

// The reminder lies whole in the room the window under it keeps free: on the screen, inside the
// window, over no text, no control and no tiles; over the modal fast-food screen it is not blocked,
// and its tap and its "关闭" still work. When that screen closes it goes back to the main window.
TEST_P(OnlineOrdersTest, the_reminder_lies_whole_in_the_free_room_of_the_window_it_shows_over)
{
    ScriptedMessageBoxes boxes; // the window's start greets the cashier
    const MainWindowForms saved = mainWindowForms();
    CreateOnlineOrderForms();
    QList<QDialog *> shown;
    // Records each dialog that would be shown modal and returns Rejected at once, so opening the
    // list from the reminder does not block.
    ScopedShowModalHook modal([&](QDialog *dialog) {
        shown << dialog;
        return int(QDialog::Rejected);
    });
    // Tracks whether the modal fast-food screen blocks the reminder.
    const BlockWatch watch(ddtxfom);
    const auto rectText = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    // Checks that the reminder lies inside both the screen's free area and the window's frame. It
    // must cross no visible label with text, TileGrid panel or button of that window.
    const auto expectWholeAndFree = [&](const QWidget *over, const QScreen *screen) {
        ASSERT_TRUE(ddtxfom->isVisible());
        const QRect strip = ddtxfom->frameGeometry();
        EXPECT_TRUE(screen->availableGeometry().contains(strip)) << rectText(strip);
        EXPECT_TRUE(over->frameGeometry().contains(strip))
            << rectText(strip) << " in " << rectText(over->frameGeometry());
        // Nothing the window shows lies under it: no text, no control, no panel of tiles.
        for (const QWidget *widget : over->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<const QLabel *>(widget);
            const bool text = label && !label->text().isEmpty();
            const bool panel = widget->inherits("TileGrid");
            // The reminder's own widgets are not counted against it.
            if (!widget->isVisible()
                || !(text || panel || qobject_cast<const QAbstractButton *>(widget))
                || ddtxfom->isAncestorOf(widget))
                continue;
            const QRect at(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            EXPECT_FALSE(strip.intersects(at)) << widget->objectName().toStdString() << " "
                                               << rectText(at) << " " << rectText(strip);
        }
    };
    for (QScreen *screen : tillScreens()) {
        // Each screen is checked with the main window alone, then with the fast-food screen modal
        // over it.
        for (const bool fastFood : {false, true}) {
            SCOPED_TRACE(screen->name().toStdString() + (fastFood ? " fast food" : " main"));
            Tfrmmain main;
            showReminderOverMain(main, screen);
            expectWholeAndFree(&main, screen);
            if (!fastFood) {
                ddtxfom->btnClose->click();
                EXPECT_FALSE(ddtxfom->isVisible());
                continue;
            }
            // Opened as the main window's "外  卖" does: modal over the whole screen.
            frmTakeAway = new TfrmTakeAway;
            // The global frmTakeAway points at the new screen, which takeAway owns and deletes
            // when the iteration ends.
            std::unique_ptr<TfrmTakeAway> takeAway(frmTakeAway);
            takeAway->setWindowModality(Qt::ApplicationModal);
            placeOnScreen(takeAway.get(), screen);
            QApplication::processEvents();
            expectWholeAndFree(takeAway.get(), screen);
            // The application-modal fast-food screen must not block the reminder.
            EXPECT_FALSE(watch.blocked);
            // Tapping the reminder opens wlddfom through the hook, which records it in shown.
            ddtxfom->RzURLLabel1Click();
            EXPECT_EQ(shown, QList<QDialog *> {wlddfom});
            shown.clear();
            // The reminder is shown, closed, then shown again before the fast-food screen closes,
            // so that closing the screen must bring it back over the main window.
            mainWindowForms().showReminder(main);
            ddtxfom->btnClose->click();
            EXPECT_FALSE(ddtxfom->isVisible());
            mainWindowForms().showReminder(main);
            takeAway->done(QDialog::Rejected);
            QApplication::processEvents();
            expectWholeAndFree(&main, screen);
            ddtxfom->btnClose->click();
        }
    }
    FreeOnlineOrderForms();
    mainWindowForms() = saved;
}

// Only "关闭" leaves the orders unseen, so the next check reminds again.
TEST_P(OnlineOrdersTest, the_reminder_s_close_button_leaves_the_orders_unseen)
{
    // Closing calls no callback and leaves the stamp at noStamp, so the orders count as unseen.
    int opened = 0;
    Tddtxfom reminder;
    reminder.FfrmmainForDDtc = [&] { ++opened; };
    reminder.show();
    reminder.btnClose->click();
    EXPECT_FALSE(reminder.isVisible());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(OnlineOrderReminder::readStamp(db(), GstrMachineNo), OnlineOrderReminder::noStamp);
}

// A tap anywhere on the reminder opens the list, not only on its text.
TEST_P(OnlineOrdersTest, a_tap_anywhere_on_the_reminder_opens_the_list)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        int opened = 0;
        Tddtxfom reminder;
        reminder.FfrmmainForDDtc = [&] { ++opened; };
        placeOnScreen(&reminder, screen);
        const QRect text = reminder.RzURLLabel1->geometry();
        // A point two pixels inside the label's left edge and three above the reminder's bottom,
        // beside the text.
        const QPointF beside(text.left() + 2, reminder.height() - 3);
        // The press and the release go to the child under the point, or to the reminder itself
        // where there is none.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent tap(type, beside, reminder.mapToGlobal(beside), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier);
            QApplication::sendEvent(
                reminder.childAt(beside.toPoint()) ? reminder.childAt(beside.toPoint()) : &reminder,
                &tap);
        }
        // The list opens once and the reminder hides.
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(reminder.isVisible());
    }
}

TEST_P(OnlineOrdersTest, the_reminder_stamps_the_orders_seen_and_opens_the_list)
{
    int opened = 0;
    Tddtxfom reminder;
    reminder.FfrmmainForDDtc = [&] { ++opened; };
    reminder.show();
    EXPECT_EQ(OnlineOrderReminder::readStamp(db(), GstrMachineNo), OnlineOrderReminder::noStamp);
    reminder.RzURLLabel1Click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(reminder.isVisible());
    // The tap wrote a stamp for this till.
    const QString stamp = OnlineOrderReminder::readStamp(db(), GstrMachineNo);
    EXPECT_NE(stamp, OnlineOrderReminder::noStamp);
    // Orders that arrived before the look are seen; the platform's times do not count.
    EXPECT_EQ(OnlineOrderReminder::newOrders(db(), stamp), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, OnlineOrdersTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
