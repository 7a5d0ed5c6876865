// The main window's desk and till operations: checks, messages, locks and the forms opened.
#include "mainwindowtest.h"

#include "../support/meanwhile.h"
#include "../support/tillscreens.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/cashdrawer.h>
#include <frontdesk/main/dispatchrules.h>

#include <common/GlobalVal.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <atomic>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

using Operation = std::function<void(Tfrmmain &)>;

// Handlers are called as the cashier's tap would reach them; a disabled button would not
// pass the click on, so the checks behind it are driven directly.
Operation handler(void (Tfrmmain::*method)())
{
    // The member pointer is captured by value, so the returned function can sit in a case table
    // and be called on any form passed in.
    return [method](Tfrmmain &f) { (f.*method)(); };
}

// A drawer port as the system gives one: a character device (a pseudo-terminal).
class SerialPortDouble
{
public:
    // openpty makes a master and slave pair and writes the slave's path into name. If it fails,
    // m_name stays empty and isOpen() reports false.
    SerialPortDouble()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_name = QString::fromLocal8Bit(name);
    }
    // Both ends are closed with the double, so the slave path is only valid while it lives.
    ~SerialPortDouble()
    {
        ::close(m_master);
        ::close(m_slave);
    }
    bool isOpen() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }
    /** What was written to the port, waiting a second at most. */
    QByteArray received() const
    {
        // Waits up to 1000 ms for the master end to become readable; a timeout or an error returns
        // an empty array.
        pollfd ready {m_master, POLLIN, 0};
        if (::poll(&ready, 1, 1000) != 1)
            return QByteArray();
        // A single read of at most 64 bytes, enough for the short pulse the drawer tests expect.
        char buffer[64] = {};
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // A failed read returns -1; the clamp turns it into an empty array instead of a negative
        // length.
        return QByteArray(buffer, int(std::max<ssize_t>(n, 0)));
    }

private:
    // Both ends stay -1 until openpty succeeds.
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

class DispatchTest : public MainWindowTest
{
protected:
    // The fake forms replace the real desk forms, so the tests see which form was opened and for
    // which desk without any dialog showing.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // If the base setup skipped the test or failed fatally, the hooks are not installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every desk form records that it was opened, and with which desk.
        MainWindowForms &forms = mainWindowForms();
        // Returning false reports that the desk was not opened. In the test where the hook returns
        // true, the bill screen ("details") follows.
        forms.openAccount = [this](Tfrmmain &, TLstvData *d) {
            opened << QStringLiteral("open:") + d->strSerialNumber;
            return false;
        };
        forms.accountDetails = [this](Tfrmmain &, TLstvData *d) {
            opened << QStringLiteral("details:") + d->strSerialNumber;
        };
        forms.scheduleAccount = [this](Tfrmmain &, TLstvData *d) {
            opened << QStringLiteral("schedule:") + d->strSerialNumber;
            // A default DeskFormResult carries no changed desk.
            return DeskFormResult();
        };
        forms.wholeTableCancel = [this](Tfrmmain &, TLstvData *d) {
            opened << QStringLiteral("cancel:") + d->strSerialNumber;
        };
        forms.reverseCheckout = [this](Tfrmmain &, TLstvData *d) {
            opened << QStringLiteral("reverse:") + d->strSerialNumber;
        };
        // Every print request is kept whole, in order, so its fields can be checked later.
        forms.printService = [this](const PrintServiceRequest &r) { prints << r; };
    }

    // Entries read "kind:serial", one per form opened, in call order.
    QStringList opened;
    QList<PrintServiceRequest> prints;
};

TEST_P(DispatchTest, operations_without_a_selected_desk_say_what_to_select)
{
    const QList<std::pair<Operation, QString>> cases {
        {handler(&Tfrmmain::SpeedButtonOAClick), "请先选择一个桌账！"},
        {handler(&Tfrmmain::SpeedButtonSAClick), "请先选择一个桌账！"},
        {handler(&Tfrmmain::sbtnCheckOutClick), "请先选择或查找一个桌账！"},
        {handler(&Tfrmmain::SpeedButtonClearAClick), "请选择已经结账的桌账清台！"},
        {handler(&Tfrmmain::V2Click), "请先选择一个已经开台的桌账！"},
        {handler(&Tfrmmain::W2Click), "请先选择一个已经开台的桌账！"},
        {handler(&Tfrmmain::X2Click), "请先选择一个已经开台的桌账！"},
        {handler(&Tfrmmain::Y2Click), "请先选择一个已经开台的桌账！"},
        {handler(&Tfrmmain::Z2Click), "请先选择一个已经开台的桌账！"},
        {handler(&Tfrmmain::Z3Click), "请先选择一个空闲桌账！"},
        {handler(&Tfrmmain::lstvdeskDblClick), QString()},
    };
    // The window is built once before the loop, so every case runs on the same form with nothing
    // selected.
    form();
    for (const auto &[operation, message] : cases) {
        m_boxes->clear();
        operation(form());
        // A double click with nothing selected is expected to stay silent.
        EXPECT_EQ(m_boxes->texts(), message.isEmpty() ? QStringList() : QStringList {message});
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(prints.isEmpty());
}

TEST_P(DispatchTest, operations_on_a_desk_in_the_wrong_state_are_refused)
{
    struct Case
    {
        const char *desk;
        Operation operation;
        QString message;
    };
    const QList<Case> cases {
        {"0002", handler(&Tfrmmain::SpeedButtonOAClick), "请选择一个空闲或预定的桌帐！"},
        {"0004", handler(&Tfrmmain::SpeedButtonOAClick), "请选择一个空闲或预定的桌帐！"},
        {"0003", handler(&Tfrmmain::SpeedButtonSAClick), "请选择一个空闲的桌帐再预订！"},
        {"0002", handler(&Tfrmmain::SpeedButtonClearAClick), "请先选择已经结账的桌账！"},
        {"0002", handler(&Tfrmmain::V2Click), "此桌有未下单菜品，请先下单！"},
        {"0002", handler(&Tfrmmain::W2Click), "此桌有未下单菜品，请先下单！"},
        {"0012", handler(&Tfrmmain::X2Click), "此桌还没有点菜品，请点菜！"},
        {"0002", handler(&Tfrmmain::Y2Click), "此单有未下单菜品，请先下单！"},
        {"0012", handler(&Tfrmmain::Z3Click), "此桌帐没有消费记录！"},
    };
    // The desk is selected again for each case, so one case's refusal cannot change the selection
    // the next case sees.
    for (const Case &c : cases) {
        select(QString::fromLatin1(c.desk));
        m_boxes->clear();
        c.operation(form());
        EXPECT_EQ(m_boxes->texts(), QStringList {c.message}) << c.desk;
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(prints.isEmpty());
    // None of the refused operations may change the stored flag of occupied desk 0002.
    EXPECT_EQ(storedFlag(QStringLiteral("0002")), 1);
}

TEST_P(DispatchTest, a_desk_held_by_another_till_is_refused)
{
    // Indices 0 to 4 of this list are the ones used in the desks table below.
    const QList<Operation> operations {
        handler(&Tfrmmain::SpeedButtonOAClick), handler(&Tfrmmain::SpeedButtonSAClick),
        handler(&Tfrmmain::sbtnCheckOutClick), handler(&Tfrmmain::SpeedButtonClearAClick),
        handler(&Tfrmmain::lstvdeskDblClick)};
    // 0101 was held when the window started; 0001 and 0004 are taken by till 3 afterwards.
    form();
    // The change is made after the window has loaded, so the refusal must come from the stored
    // lock, not from the records read at start.
    db().exec(QStringLiteral("update zzgl set Conflict=3 where SerialNumber in ('0001','0004')"));
    // Every operation is tried on 0101. 0001 leaves out index 2, and 0004 leaves out indexes 1 and
    // 2.
    const QList<std::pair<const char *, QList<int>>> desks {
        {"0101", {0, 1, 2, 3, 4}}, {"0001", {0, 1, 3, 4}}, {"0004", {0, 3, 4}}};
    for (const auto &[desk, which] : desks) {
        for (int i : which) {
            select(QString::fromLatin1(desk));
            m_boxes->clear();
            operations.at(i)(form());
            EXPECT_EQ(m_boxes->texts(),
                      QStringList {QStringLiteral("此桌帐正在被其他前台操作,现在不能操作!")})
                << desk << " operation " << i;
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    // The refusals must not touch another till's lock: 0101 stays held by till 3, and paid desk
    // 0004 keeps flag 4.
    EXPECT_EQ(storedConflict(QStringLiteral("0101")), 3);
    EXPECT_EQ(storedFlag(QStringLiteral("0004")), 4);
}

TEST_P(DispatchTest, opening_a_free_desk_holds_its_lock_and_goes_on_to_the_bill)
{
    // Reads the stored lock while the form runs ("held by 1"). The hook then marks the record
    // occupied and returns true, so the bill screen follows.
    mainWindowForms().openAccount = [this](Tfrmmain &, TLstvData *d) {
        opened << QStringLiteral("open:%1 held by %2")
                      .arg(d->strSerialNumber)
                      .arg(storedConflict(d->strSerialNumber));
        d->intFlag = 1;
        d->strStatus = QStringLiteral("占用");
        return true;
    };
    select(QStringLiteral("0001"));
    form().SpeedButtonOAClick();

    EXPECT_EQ(opened, (QStringList {"open:0001 held by 1", "details:0001"}));
    // After the forms close, the lock on 0001 is released to 0.
    EXPECT_EQ(storedConflict(QStringLiteral("0001")), 0);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(DispatchTest, a_desk_lock_that_could_not_be_released_is_shown)
{
    // While the bill is open the desk row stops taking its release (a trigger stands in for a
    // database that fails).
    mainWindowForms().accountDetails = [this](Tfrmmain &, TLstvData *) {
        // SQLite can abort from a trigger body directly. PostgreSQL needs a plpgsql function that
        // raises an exception, and then a trigger that calls it.
        if (engine() == TestEngine::Sqlite) {
            db().exec(QStringLiteral("create trigger keep_lock before update of Conflict on zzgl "
                                     "when new.Conflict=0 begin select raise(abort, 'locked'); "
                                     "end"));
        } else {
            db().exec(QStringLiteral("create function keep_lock() returns trigger language "
                                     "plpgsql as $$ begin if new.Conflict = 0 then raise "
                                     "exception 'locked'; end if; return new; end $$"));
            db().exec(QStringLiteral("create trigger keep_lock before update on zzgl for each "
                                     "row execute function keep_lock()"));
        }
    };
    // The double click on occupied 0002 opens the bill screen, and the trigger is created inside
    // it, so only the release after it fails.
    select(QStringLiteral("0002"));
    form().lstvdeskDblClick();

    // One message only, starting with DispatchRules::unlockFailed; the lock stays held by this
    // till (1).
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_TRUE(m_boxes->texts().first().startsWith(DispatchRules::unlockFailed))
        << m_boxes->texts().first().toStdString();
    EXPECT_EQ(storedConflict(QStringLiteral("0002")), 1);
}

TEST_P(DispatchTest, a_drawer_port_that_is_no_device_is_refused_with_a_message)
{
    form();
    // An ordinary file with known content is used as the port.
    m_folder->writeFile(QStringLiteral("drawer"), "kept");
    GstrGzzOpenMoneyBoxExport = m_folder->file(QStringLiteral("drawer"));
    form().bkqxClick();
    EXPECT_EQ(
        m_boxes->texts(),
        QStringList {
            QStringLiteral("钱箱端口 %1 不是设备，未打开钱箱！").arg(GstrGzzOpenMoneyBoxExport)});
    QFile kept(GstrGzzOpenMoneyBoxExport);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The refused port keeps its content: nothing is written to it.
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));

    // A port that is missing or busy is only logged: the cashier cannot mend it at the till.
    m_boxes->clear();
    // A path in the folder that does not exist.
    GstrGzzOpenMoneyBoxExport = m_folder->file(QStringLiteral("ttyS9"));
    form().bkqxClick();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(DispatchTest, double_click_opens_the_form_of_the_desk_state)
{
    // A free desk (0001) and a reserved one (0003) both get the open form, the occupied 0002 gets
    // the bill screen, and 0005 gets nothing.
    const QList<std::pair<const char *, QString>> cases {
        {"0001", "open:0001"}, {"0003", "open:0003"}, {"0002", "details:0002"}, {"0005", ""}};
    for (const auto &[desk, form_] : cases) {
        opened.clear();
        select(QString::fromLatin1(desk));
        form().lstvdeskDblClick();
        EXPECT_EQ(opened, form_.isEmpty() ? QStringList() : QStringList {form_}) << desk;
    }
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(DispatchTest, an_operation_acts_on_the_state_another_till_left)
{
    // Till 2 opened 0001 after this window had listed it as free.
    form();
    // The change comes after the window listed 0001 as free, so the double click has to read the
    // stored state to pick the bill screen.
    db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', OddNumbers='00012' "
                             "where SerialNumber='0001'"));
    select(QStringLiteral("0001"));
    form().lstvdeskDblClick();
    EXPECT_EQ(opened, QStringList {"details:0001"});
}

TEST_P(DispatchTest, clearing_asks_by_state_and_frees_the_desk)
{
    struct Case
    {
        const char *desk;
        QString question; // empty: cleared without a question
    };
    const QList<Case> cases {
        {"0004", "确定清台吗?"}, {"0003", "此桌帐已经预定，清台将取消预定，确定吗?"}, {"0012", ""}};
    for (const Case &c : cases) {
        const QString desk = QString::fromLatin1(c.desk);
        select(desk);
        m_boxes->clear();
        if (!c.question.isEmpty()) {
            // Answer 0 refuses the question. The stored flag must still match the record and stay
            // non-zero.
            m_boxes->queueAnswer(0); // first "取消": nothing changes
            form().SpeedButtonClearAClick();
            EXPECT_EQ(storedFlag(desk), form().GetLstvData(desk)->intFlag);
            EXPECT_NE(storedFlag(desk), 0) << c.desk;
            // Selected again before the second try, which has no answer queued and is expected to
            // clear the desk.
            select(desk);
        }
        form().SpeedButtonClearAClick();
        EXPECT_EQ(storedFlag(desk), 0) << c.desk;
        EXPECT_EQ(form().GetLstvData(desk)->strStatus, QStringLiteral("空闲"));
        EXPECT_EQ(form().selectedItem()->data(Qt::UserRole + 1).toInt(), 0);
        EXPECT_EQ(storedConflict(desk), 0);
        QStringList expected;
        // A desk with a question asks it twice, once for each try; 0012 is cleared without being
        // asked.
        if (!c.question.isEmpty())
            expected << c.question << c.question;
        EXPECT_EQ(m_boxes->texts(), expected) << c.desk;
    }

    // Reads the clearing log row for 0004: the old bill number, the servicer and the machine
    // number, joined with "/".
    const QVariant logged
        = db().scalar(QStringLiteral("select OldOddNumbers || '/' || Servicer || '/' || MachineNo "
                                     "from zzczjl where Operation='清台' and OlddeskNo='0004'"));
    EXPECT_EQ(logged.toString(), QStringLiteral("00047/0008|小李/001"));
    // The columns are concatenated. Guest number 0 and an empty servicer number and scheduled time
    // leave "空闲", "0" and "00047" in a row, followed by the servicer's name.
    const QVariant row = db().scalar(QStringLiteral(
        "select Status || GuestNumber || ServicerNo || ScheduledTime || OddNumbers || ServicerName "
        "from zzgl where SerialNumber='0004'"));
    // The bill number and the servicer's name stay for the slips.
    EXPECT_EQ(row.toString(), QStringLiteral("空闲000047小李"));
    // Three log rows, one for each desk cleared.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zzczjl")).toInt(), 3);
}

TEST_P(DispatchTest, clearing_without_the_form_frees_only_a_desk_it_may_hold_as_it_was_read)
{
    // The paid desk as the dining room read it; then another till holds it, or reopens it
    // while the clearing waits for the desk row.
    struct Case
    {
        const char *name;
        const char *otherTill; // committed before
        const char *meanwhile; // in a transaction the clearing has to wait for, if any
        QString refusal;
        int flag;
    };
    const QList<Case> cases {
        {"held", "update zzgl set Conflict=2 where SerialNumber='0004'", nullptr,
         DispatchRules::lockedByOtherTill, 4},
        {"reopened", "update zzgl set Conflict=0 where SerialNumber='0004'",
         "update zzgl set Flag=1, Status='占用', OddNumbers='00048', WaterNo=8 "
         "where SerialNumber='0004'",
         DispatchRules::billChanged, 1},
    };
    // The config lets the clearing run on a connection of its own, apart from the test's db().
    const DbConfig config = m_database->config();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same paid state of 0004 with bill 00047.
        db().exec(QStringLiteral("update zzgl set Flag=4, Status='结账', OddNumbers='00047', "
                                 "WaterNo=7 where SerialNumber='0004'"));
        TLstvData record;
        record.strSerialNumber = QStringLiteral("0004");
        // The record is read before the other till acts, so the clearing works from what it read.
        ASSERT_TRUE(DispatchRules(db()).refresh(&record));
        db().exec(QString::fromUtf8(c.otherTill));
        QString refusal;
        meanwhileUncommitted(db(), c.meanwhile, config, [&](Database tillDb) {
            DeskClearing how;
            how.machine = 1;
            // The clearing gets machine 1 and returns a refusal text, or an empty one when it
            // clears.
            refusal = DispatchRules(tillDb).clearDesk(&record, how);
        });
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(storedFlag(QStringLiteral("0004")), c.flag);
        // Neither refusal may change the record the clearing was given, and neither writes a log
        // row.
        EXPECT_EQ(record.intFlag, 4);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zzczjl")).toInt(), 0);
    }
}

TEST_P(DispatchTest, a_paid_desk_double_clicked_and_confirmed_is_cleared)
{
    select(QStringLiteral("0004"));
    // Answer 1 confirms the single question, so the paid desk is cleared without any form opening.
    m_boxes->queueAnswer(1);
    form().lstvdeskDblClick();
    EXPECT_EQ(m_boxes->texts(), QStringList {"确定清台吗?"});
    EXPECT_EQ(storedFlag(QStringLiteral("0004")), 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_P(DispatchTest, checkout_opens_the_bill_screen_for_a_direct_checkout)
{
    bool direct = false;
    // Reads GboolDirectCheckout while the bill screen is open; afterwards it must be back to
    // false.
    mainWindowForms().accountDetails
        = [&direct](Tfrmmain &, TLstvData *) { direct = GboolDirectCheckout; };
    select(QStringLiteral("0002"));
    form().sbtnCheckOutClick();
    EXPECT_TRUE(direct);
    EXPECT_FALSE(GboolDirectCheckout);

    // Nothing open on the bill: nothing happens, and nothing is said.
    direct = false;
    select(QStringLiteral("0004"));
    m_boxes->clear();
    form().sbtnCheckOutClick();
    EXPECT_FALSE(direct);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(DispatchTest, adding_to_a_paid_bill_asks_first)
{
    // One beer line on the paid bill 00047 is made open again, so 0004 has something to add to.
    db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers='00047' and "
                             "ProductName='啤酒'"));
    select(QStringLiteral("0004"));
    // The first answer, 0, stops the checkout; the second, 1, goes on to the bill screen.
    m_boxes->queueAnswers({0, 1});
    form().sbtnCheckOutClick();
    EXPECT_TRUE(opened.isEmpty());
    form().sbtnCheckOutClick();
    EXPECT_EQ(opened, QStringList {"details:0004"});
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {"此桌已经结账，要继续加菜吗?", "此桌已经结账，要继续加菜吗?"}));
}

TEST_P(DispatchTest, slips_go_to_the_print_service_with_the_till_widths)
{
    // Every line of the bill is marked as ordered, so no check stops at unordered lines.
    db().exec(QStringLiteral("update xsmx set IsOrder=1"));
    select(QStringLiteral("0002"));
    form().SpeedButtonPreCheckClick();
    form().SpeedButtonHCDClick();
    form().X2->trigger();
    form().Y2->trigger();

    ASSERT_EQ(prints.size(), 4);
    const QStringList buttons {prints[0].button, prints[1].button, prints[2].button,
                               prints[3].button};
    // Four requests, in the order the four calls were made, each with the button text listed here.
    EXPECT_EQ(buttons, (QStringList {"bzd", "bdc", "bcc", "bjq"}));
    // The first request carries the desk, this till's width and the bill number; the third carries
    // no desk and a width of 76.
    EXPECT_EQ(prints[0].edzh.value_or(QString()), QStringLiteral("0002"));
    EXPECT_EQ(prints[0].edkd, QStringLiteral("80")); // this till's own gzz row
    EXPECT_EQ(prints[0].eddh, QStringLiteral("00025"));
    EXPECT_FALSE(prints[2].edzh.has_value());
    EXPECT_EQ(prints[2].edkd, QStringLiteral("76"));
    // GstrPrintMode is left at "dy" after the slips.
    EXPECT_EQ(GstrPrintMode, QStringLiteral("dy"));
}

TEST_P(DispatchTest, cancel_and_reversal_open_their_forms_and_reversal_needs_the_cloud)
{
    select(QStringLiteral("0002"));
    form().Z2->trigger();
    select(QStringLiteral("0001"));
    form().Z3->trigger();
    EXPECT_EQ(opened, (QStringList {"cancel:0002", "reverse:0001"}));

    // The cloud hook fails with a message, which must appear after the fixed prefix of the
    // refusal.
    mainWindowForms().cloudConnect = [](QString &message) {
        message = QStringLiteral("超时");
        return false;
    };
    // Nothing is selected, yet the cloud failure is still what gets reported.
    form().lstvdesk->clearSelection();
    m_boxes->clear();
    form().SpeedButtonBackMoneyClick();
    EXPECT_EQ(m_boxes->texts(), QStringList {"无法反结账，连接服务器失败：超时"});
}

// The desk forms change the stored desk and refresh the room as the real ones do; the panel
// then shows the desk as stored, and the next tap acts on that same desk.
TEST_P(DispatchTest,
       after_cancel_reversal_and_checkout_the_panel_and_buttons_show_the_desk_as_stored)
{
    // Sets the desk's flag and status in zzgl, and the Checkout value of every line of that desk
    // in xsmx.
    auto store = [this](const QString &desk, int flag, const QString &status, int checkout) {
        db().exec(QStringLiteral("update zzgl set Flag=?, Status=? where SerialNumber=?"),
                  {flag, status, desk});
        db().exec(QStringLiteral("update xsmx set Checkout=? where SerialNumber=?"),
                  {checkout, desk});
    };
    MainWindowForms &forms = mainWindowForms();
    // The fake cancel frees the desk, deletes its bill lines and refreshes the room, as the
    // comment above the test describes.
    forms.wholeTableCancel = [&](Tfrmmain &f, TLstvData *d) {
        store(d->strSerialNumber, 0, QStringLiteral("空闲"), 0);
        db().exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {d->strOddNumbers});
        f.btnRefreshClick();
    };
    // The fake reversal makes the desk occupied again with open lines, then refreshes.
    forms.reverseCheckout = [&](Tfrmmain &f, TLstvData *d) {
        store(d->strSerialNumber, 1, QStringLiteral("占用"), 0);
        f.btnRefreshClick();
    };
    // The checkout leaves the record paid; the bill screen's end refreshes the room.
    forms.accountDetails = [&](Tfrmmain &, TLstvData *d) {
        store(d->strSerialNumber, 4, QStringLiteral("结账"), 1);
        d->intFlag = 4;
        d->strStatus = QStringLiteral("结账");
    };

    struct Case
    {
        const char *desk;
        void (Tfrmmain::*operation)();
        QString status;
        QPushButton *Tfrmmain::*lit; // lit afterwards
        QPushButton *Tfrmmain::*dark; // dark afterwards
        int lines;
    };
    // Occupied 0002 ends free with no lines, paid 0004 ends occupied with 2 lines, and occupied
    // 0101 ends paid with 1 line. Each case names one button that must be enabled afterwards and
    // one that must not.
    const QList<Case> cases {
        {"0002", &Tfrmmain::SpeedButtonOAClick, "空闲", &Tfrmmain::SpeedButtonOA,
         &Tfrmmain::sbtnCheckOut, 0},
        {"0004", &Tfrmmain::SpeedButtonBackMoneyClick, "占用", &Tfrmmain::sbtnCheckOut,
         &Tfrmmain::SpeedButtonOA, 2},
        {"0101", &Tfrmmain::sbtnCheckOutClick, "结账", &Tfrmmain::SpeedButtonClearA,
         &Tfrmmain::sbtnCheckOut, 1},
    };
    // The whole-table cancel has no button of its own: it is the menu entry.
    auto run = [this](const Case &c) {
        if (c.operation == &Tfrmmain::SpeedButtonOAClick)
            form().Z2->trigger();
        else
            (form().*(c.operation))();
    };
    // Releases the lock 0101 held from the start; otherwise its checkout would be refused.
    db().exec(QStringLiteral("update zzgl set Conflict=0 where SerialNumber='0101'"));
    for (const Case &c : cases) {
        const QString desk = QString::fromLatin1(c.desk);
        select(desk);
        // The panel is filled before the operation, so it must be repainted from the stored state,
        // not kept as it was.
        form().lstvdeskClick();
        m_boxes->clear();
        run(c);

        EXPECT_TRUE(m_boxes->texts().isEmpty()) << c.desk;
        ASSERT_NE(form().selectedItem(), nullptr) << c.desk;
        // The selection stays on the same desk, and its tile flag matches the stored flag.
        EXPECT_EQ(form().GetSerialNumberFromLstv(form().selectedItem()->text()), desk);
        EXPECT_EQ(form().selectedItem()->data(Qt::UserRole + 1).toInt(), storedFlag(desk));
        EXPECT_EQ(form().lblDeskStatus->text(), c.status) << c.desk;
        EXPECT_EQ(form().lstb->topLevelItemCount(), c.lines) << c.desk;
        EXPECT_TRUE((form().*(c.lit))->isEnabled()) << c.desk;
        EXPECT_FALSE((form().*(c.dark))->isEnabled()) << c.desk;
    }

    // The paid desk is cleared by the next tap, as its panel offers.
    m_boxes->clear();
    m_boxes->queueAnswer(1);
    form().SpeedButtonClearAClick();
    EXPECT_EQ(m_boxes->texts(), QStringList {"确定清台吗?"});
    EXPECT_EQ(storedFlag(QStringLiteral("0101")), 0);
    EXPECT_EQ(form().lblDeskStatus->text(), QStringLiteral("空闲"));

    // A refresh that no longer lists the panel's desk leaves no desk to act on.
    form().btnUsed->click();
    EXPECT_EQ(form().selectedItem(), nullptr);
    EXPECT_TRUE(form().lblDeskName->text().isEmpty());
    EXPECT_FALSE(form().SpeedButtonClearA->isEnabled());
    EXPECT_FALSE(form().SpeedButtonOA->isEnabled());
}

TEST_P(DispatchTest, a_reservation_repaints_the_desk_it_booked)
{
    // The form books 0012 instead of the selected 0001. The window must select and repaint the
    // desk returned, and still release 0001's lock.
    mainWindowForms().scheduleAccount = [this](Tfrmmain &f, TLstvData *d) {
        opened << QStringLiteral("schedule:%1 held by %2")
                      .arg(d->strSerialNumber)
                      .arg(storedConflict(d->strSerialNumber));
        // Booked another desk than the one selected.
        TLstvData *booked = f.GetLstvData(QStringLiteral("0012"));
        db().exec(
            QStringLiteral("update zzgl set Flag=2, Status='预定' where SerialNumber='0012'"));
        booked->intFlag = 2;
        return DeskFormResult {true, booked};
    };
    select(QStringLiteral("0001"));
    form().SpeedButtonSAClick();

    EXPECT_EQ(opened, QStringList {"schedule:0001 held by 1"});
    ASSERT_NE(form().selectedItem(), nullptr);
    EXPECT_EQ(form().selectedItem()->text(), QStringLiteral("0012|B12"));
    EXPECT_EQ(form().selectedItem()->data(Qt::UserRole + 1).toInt(), 2);
    EXPECT_EQ(form().lblDeskStatus->text(), QStringLiteral("预定"));
    EXPECT_EQ(storedConflict(QStringLiteral("0001")), 0);
}

TEST_P(DispatchTest, change_merge_and_copy_repaint_both_desks)
{
    QList<int> modes;
    // Records the mode of each call. The form makes 0012 occupied and returns it as the desk to
    // repaint.
    mainWindowForms().changeOrMergeAccount = [&](Tfrmmain &f, TLstvData *source, int mode) {
        modes << mode;
        // The form moves the bill in the database and in both records.
        TLstvData *target = f.GetLstvData(QStringLiteral("0012"));
        db().exec(
            QStringLiteral("update zzgl set Flag=1, Status='占用' where SerialNumber='0012'"));
        target->intFlag = 1;
        return DeskFormResult {true, target};
    };
    select(QStringLiteral("0002"));
    form().SpeedButtonCAClick();
    EXPECT_EQ(form()
                  .GetLstvItemsfromLstvData(form().GetLstvData(QStringLiteral("0012")))
                  ->data(Qt::UserRole + 1)
                  .toInt(),
              1);
    form().SpeedButtonMAClick();
    form().N12->trigger();
    form().lstvdesk->clearSelection();
    form().SpeedButtonCAClick(); // the form is opened without a desk too
    // Modes in call order: SpeedButtonCAClick 0, SpeedButtonMAClick 1, N12 2, and
    // SpeedButtonCAClick again 0 with no desk selected.
    EXPECT_EQ(modes, (QList<int> {0, 1, 2, 0}));
}

TEST_P(DispatchTest, till_buttons_check_the_cashier_rights)
{
    int member = 0;
    int settings = 0;
    mainWindowForms().memberMenu = [&member] { ++member; };
    mainWindowForms().settingsMenu = [&settings] { ++settings; };
    form();
    // With GintSkyBackstageFunction at 0, both buttons give an information box and run neither
    // menu; at 1, each menu runs once.
    GintSkyBackstageFunction = 0;
    form().suiImageButton3->click();
    form().suiImageButton4->click();
    EXPECT_EQ(m_boxes->texts(MessageBoxKind::Information),
              (QStringList {"当前收款员没有操作会员权限!", "当前收款员没有操作设置权限!"}));
    GintSkyBackstageFunction = 1;
    form().suiImageButton3->click();
    form().suiImageButton4->click();
    EXPECT_EQ(member, 1);
    EXPECT_EQ(settings, 1);
}

TEST_P(DispatchTest, a_confirmed_handover_logs_in_again_without_reloading_the_room)
{
    QStringList steps;
    mainWindowForms().shiftHandover = [&steps] {
        steps << QStringLiteral("handover");
        GboolShiftHandedOver = true;
    };
    // Records whether the window was visible when login ran; the expected "login" means it was
    // hidden then.
    mainWindowForms().login = [&] {
        steps << (form().isVisible() ? QStringLiteral("login shown") : QStringLiteral("login"));
    };
    form();
    // Added after the window loaded. It must still be missing afterwards, which proves the room
    // was not reloaded.
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status) "
                             "values ('0300', 'D1', 0, '空闲')"));
    form().bjb->click();
    EXPECT_EQ(steps, (QStringList {"handover", "login"}));
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().GetLstvData(QStringLiteral("0300")), nullptr);
}

// The window shows again after the next cashier logs in: the panel still shows the selected desk,
// every field of it, as the tile does.
TEST_P(DispatchTest, after_a_handover_the_panel_shows_the_selected_desk_whole)
{
    mainWindowForms().shiftHandover = [] { GboolShiftHandedOver = true; };
    mainWindowForms().login = [] {};
    // Repeated on every screen tillScreens() gives, with the window placed on that screen each
    // time.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        placeOnScreen(&form(), screen);
        select(QStringLiteral("0002"));
        form().lstvdeskClick();
        const int lines = form().lstb->topLevelItemCount();
        EXPECT_GT(lines, 0);
        const QList<QLabel *> fields {form().lblDeskName, form().lblDeskStatus, form().lblGuestNum,
                                      form().lblDeskDanHao, form().lblDeskStartTime};
        // Every field must be filled before the handover, so comparing it with the text afterwards
        // means something.
        QStringList before;
        for (const QLabel *field : fields) {
            EXPECT_FALSE(field->text().isEmpty()) << field->objectName().toStdString();
            before << field->text();
        }
        form().bjb->click();
        QStringList after;
        for (const QLabel *field : fields)
            after << field->text();
        EXPECT_EQ(after, before);
        EXPECT_EQ(form().lstb->topLevelItemCount(), lines);
    }
}

TEST_P(DispatchTest, the_take_away_screen_is_marked_open_while_shown)
{
    bool openWhileShown = false;
    // GboolTakeAwayOpen must be true while the screen is open and false again after it closes.
    mainWindowForms().takeAway
        = [&openWhileShown](Tfrmmain &) { openWhileShown = GboolTakeAwayOpen; };
    form().btnTakeAway->click();
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(GboolTakeAwayOpen);
}

TEST_P(DispatchTest, the_drawer_button_pulses_the_port_of_this_till)
{
    SerialPortDouble port;
    ASSERT_TRUE(port.isOpen());
    form();
    GstrGzzOpenMoneyBoxExport = port.name();
    form().bkqxClick();
    // The pseudo-terminal must receive exactly these bytes, and no message box may appear.
    EXPECT_EQ(port.received(), QByteArray::fromHex("1b70003cff"));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

// Two tills, each with its own connection, on one desk: the one that gets the lock opens the
// desk; the other is refused until the first lets go.
TEST_P(DispatchTest, two_tills_on_one_desk_only_one_opens_it)
{
    const DbConfig config = m_database->config();
    // The stages: 1 means the other till holds the lock, 2 means this till has made its first try,
    // and 3 means the other till has released the lock and closed its connections.
    std::atomic<int> stage {0};
    std::thread otherTill([&] {
        Database other = Database::forConfig(config);
        // The other till takes the lock on 0001 as till 2 over its own connection.
        lockDeskAs(other, QStringLiteral("0001"), 2);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        // The release applies only while the lock is still till 2's, so it cannot clear a lock
        // another till holds.
        other.exec(QStringLiteral("update zzgl set Conflict=0 where SerialNumber='0001' "
                                  "and Conflict=2"));
        // The connections made in this thread for the config are closed before it ends.
        Database::closeConnections(config);
        stage = 3;
    });
    while (stage.load() != 1)
        std::this_thread::yield();

    select(QStringLiteral("0001"));
    form().SpeedButtonOAClick();
    EXPECT_EQ(m_boxes->texts(), QStringList {"此桌帐正在被其他前台操作,现在不能操作!"});
    EXPECT_TRUE(opened.isEmpty());

    stage = 2;
    while (stage.load() != 3)
        std::this_thread::yield();
    otherTill.join();
    // After the release, the same tap opens the desk, and the lock is released again once the form
    // closes.
    select(QStringLiteral("0001"));
    form().SpeedButtonOAClick();
    EXPECT_EQ(opened, QStringList {"open:0001"});
    EXPECT_EQ(storedConflict(QStringLiteral("0001")), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DispatchTest, ::testing::ValuesIn(testEngines()), engineName);

TEST(CashDrawerTest, only_a_device_or_a_listed_printer_gets_the_pulse)
{
    using Outcome = CashDrawer::Result::Outcome;
    QTemporaryDir folder;
    const auto file = [&folder](const char *name, const QByteArray &content) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const auto content = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QString plain = file("lp0", "old");
    const QString receipt = file("receipt.prn", "ticket");
    // A printers.ini in the folder lists printer P1 with the receipt file as its device, written
    // with CRLF line ends.
    file("printers.ini", "[P1]\r\nDevice=" + receipt.toLocal8Bit() + "\r\n");
    // lp1 is a symbolic link to a plain file.
    QFile::link(plain, folder.filePath(QStringLiteral("lp1")));
    const QString missing = folder.filePath(QStringLiteral("ttyS9"));
    SerialPortDouble terminal;
    ASSERT_TRUE(terminal.isOpen());

    struct Case
    {
        QString port;
        Outcome outcome;
    };
    const QList<Case> cases {
        {terminal.name(), Outcome::Opened},
        {QStringLiteral("P1"), Outcome::Opened}, // the listed printer by name
        {receipt, Outcome::Opened}, // ... and by its address
        {plain, Outcome::Refused},
        {folder.filePath(QStringLiteral("lp1")), Outcome::Refused}, // a link to a plain file
        {missing, Outcome::Failed},
        {QStringLiteral("  "), Outcome::NoPort},
    };
    for (const Case &c : cases) {
        // Each port is opened with the folder path that holds printers.ini.
        const CashDrawer::Result result = CashDrawer::open(c.port, folder.path());
        EXPECT_EQ(result.outcome, c.outcome) << c.port.toStdString();
        if (c.outcome == Outcome::Refused) {
            // A refusal names the port that was refused.
            EXPECT_TRUE(result.text.contains(c.port)) << result.text.toStdString();
        }
    }
    // The plain file and the link target keep their content. The receipt file gets two pulses, one
    // for P1 by name and one for its path, and the missing port is not created.
    EXPECT_EQ(content(plain), QByteArray("old"));
    EXPECT_EQ(content(receipt), "ticket" + CashDrawer::pulse() + CashDrawer::pulse());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(terminal.received(), CashDrawer::pulse());
}

TEST(CashDrawerTest, port_names_map_to_device_files)
{
    // LPTn maps to /dev/lp(n-1) and COMn to /dev/ttyS(n-1), in either letter case, with
    // surrounding spaces trimmed. An empty name stays empty, and COM10 is left as typed.
    const QList<std::pair<QString, QString>> cases {{"LPT1", "/dev/lp0"},
                                                    {"lpt4", "/dev/lp3"},
                                                    {"COM1", "/dev/ttyS0"},
                                                    {"COM8", "/dev/ttyS7"},
                                                    {" /dev/usb/lp0 ", "/dev/usb/lp0"},
                                                    {"", ""},
                                                    {"COM10", "COM10"}};
    for (const auto &[port, path] : cases)
        EXPECT_EQ(CashDrawer::devicePath(port), path) << port.toStdString();
}

} // namespace
