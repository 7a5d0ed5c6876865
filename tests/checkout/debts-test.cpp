// Debts of signed bills: listed by range, settled in full or in part exactly once, and marked
// for the cloud again; the debt form's checks and its export.
#include "../support/fingertyping.h"
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/debts.h>
#include <frontdesk/checkout/forms/xsjzfrm.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/ui/exportplacedialog.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/billupload.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

using namespace MoneyLiterals;

namespace {

// Fixture with three open debts in fkd, two of today and one of 2020-01-01. Each of today's bills
// also has a sale line paid by the debt method.
class DebtsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        // Two decimals, so amounts such as the 1.5 part paid below are kept at cent level.
        GintXtcsAccurate = 2;
        // Two debts today (张三 signed later but started earlier), one of another day, one
        // settled long ago.
        addDebt(QStringLiteral("00021"), QStringLiteral("张三"), 70_yuan, at("12:00:00"),
                at("09:00:00"));
        addDebt(QStringLiteral("00022"), QStringLiteral("小张%"), 30_yuan, at("11:00:00"),
                at("10:00:00"));
        addDebt(QStringLiteral("00023"), QStringLiteral("李四"), 10_yuan,
                QStringLiteral("2020-01-01 12:00:00"), QStringLiteral("2020-01-01 11:00:00"));
        // Both of today's bills get two dishes at 35, paid by the debt method, with ReturnPut 1 as
        // already sent; settlement tests then check that MethodPayment gains the paying method and
        // that ReturnPut goes back to 0.
        for (const char *bill : {"00021", "00022"})
            SaleLineRow(QString::fromLatin1(bill))
                .dish(QStringLiteral("D01"), QStringLiteral("宫保鸡丁"))
                .priced(35_yuan, 2)
                .settled(at("12:00:00"))
                .set(QStringLiteral("MethodPayment"), QStringLiteral("欠款;"))
                .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
                .insert(db());
    }

    // Today's date joined to the given time, in the same yyyy-MM-dd hh:mm:ss form the fkd rows and
    // the expected strings use.
    static QString at(const char *time)
    {
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd "))
            + QString::fromLatin1(time);
    }

    // Writes one open debt row: method the debt method, Flag a payment, Checkout 1, ReturnPut 1.
    // paymentTime is the signing time that orders the full list, and startTime is the bill's
    // start, which orders a customer search.
    void addDebt(const QString &bill, const QString &customer, Money amount,
                 const QString &paymentTime, const QString &startTime)
    {
        db().insertColumns(
            QStringLiteral("fkd"),
            {QStringLiteral("DeskNo"), QStringLiteral("OddNumbers"),
             QStringLiteral("PaymentMethod"), QStringLiteral("PaymentMoney"),
             QStringLiteral("PaymentTime"), QStringLiteral("Flag"), QStringLiteral("Checkout"),
             QStringLiteral("Customer"), QStringLiteral("StartTime"), QStringLiteral("CashierNo"),
             QStringLiteral("CashierName"), QStringLiteral("MachineNo"),
             QStringLiteral("ReturnPut")},
            {QStringLiteral("0001"), bill, QStringLiteral("欠款"), amount.toVariant(), paymentTime,
             QStringLiteral("付款"), 1, customer, startTime, QStringLiteral("0009"),
             QStringLiteral("张三"), QStringLiteral("001"), QStringLiteral("1")});
    }

    // Only today's range, so the 2020 debt never appears here.
    QVector<Debt> today(DebtSearch by = DebtSearch::All, const QString &text = QString())
    {
        return Debts::list(db(), QDate::currentDate(), QDate::currentDate(), by, text);
    }

    // One string per fkd row of the bill in zj order, with the amount passed through Money so 70
    // compares as 70 and 30 as 30.
    QStringList rows(const QString &bill)
    {
        QStringList found;
        DbRows q = db().rows(QStringLiteral("select PaymentMethod, PaymentMoney, Checkout, "
                                            "Remarks, PaymentTime, StartTime, CashierNo, "
                                            "ReturnPut from fkd where OddNumbers=? order by zj"),
                             {bill});
        while (q.next())
            found << QStringList {q.value(0).toString(), Money::fromVariant(q.value(1)).toString(),
                                  q.value(2).toString(), q.value(3).toString(),
                                  q.value(4).toString(), q.value(5).toString(),
                                  q.value(6).toString(), q.value(7).toString()}
                         .join(QLatin1Char('|'));
        return found;
    }

    // The remark a settlement writes on a settled row, carrying today's date.
    static QString settledToday()
    {
        return QStringLiteral("结款日期:")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
};

TEST_P(DebtsTest, lists_the_open_debts_of_the_range_as_searched)
{
    struct Case
    {
        DebtSearch by;
        const char *text;
        QStringList bills;
    };
    // All is ordered by signing time (00022 at 11:00 before 00021 at 12:00), a customer search by
    // start time (00021 at 09:00 first). % finds only the name holding a literal percent, a bill
    // search matches part of the number, and a lone quote finds nothing without raising an error.
    const Case cases[] = {
        {DebtSearch::All, "", {QStringLiteral("00022"), QStringLiteral("00021")}}, // signing time
        {DebtSearch::Customer, "张", {QStringLiteral("00021"), QStringLiteral("00022")}}, // start
        {DebtSearch::Customer, "%", {QStringLiteral("00022")}},
        {DebtSearch::Bill, "021", {QStringLiteral("00021")}},
        {DebtSearch::Customer, "'", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList bills;
        for (const Debt &d : today(c.by, QString::fromUtf8(c.text)))
            bills << d.oddNumbers;
        EXPECT_EQ(bills, c.bills);
    }
    // checkSearch refuses a start after the end, and a bill search with no text, before any query
    // runs.
    EXPECT_EQ(Debts::checkSearch(QDate(2026, 1, 2), QDate(2026, 1, 1), DebtSearch::All, {}),
              DebtText::rangeWrong);
    EXPECT_EQ(Debts::checkSearch(QDate(2026, 1, 1), QDate(2026, 1, 1), DebtSearch::Bill, {}),
              DebtText::enterSearch);
    EXPECT_EQ(Debts::detail(db(), QStringLiteral("00021")).size(), 1);
}

TEST_P(DebtsTest, a_full_settlement_ends_the_debt_once_and_sends_the_bill_again)
{
    // The last debt in signing order is 00021, the 70 debt.
    const Debt seen = today().last();
    ASSERT_EQ(seen.oddNumbers, QStringLiteral("00021"));
    ASSERT_TRUE(Debts::settleFull(db(), seen, QStringLiteral("现金")).settled());
    // The debt row becomes the cash payment: the same 70, a remark that opens with a space before
    // the settled date, and the original times and cashier kept. ReturnPut 0 marks it for sending
    // again.
    EXPECT_EQ(rows(QStringLiteral("00021")),
              QStringList {QStringLiteral("现金|70|1| ") + settledToday() + QLatin1Char('|')
                           + at("12:00:00") + QLatin1Char('|') + at("09:00:00")
                           + QStringLiteral("|0009|0")});
    // The sale line appends the paying method after the debt method and goes back to ReturnPut 0,
    // so the whole bill is sent again.
    EXPECT_EQ(db().scalar(QStringLiteral("select MethodPayment||'|'||ReturnPut from xsmx where "
                                         "OddNumbers='00021'"))
                  .toString(),
              QStringLiteral("欠款;现金;|0"));
    // Only 00022 is still open.
    EXPECT_EQ(today().size(), 1);
    // The same debt as another till saw it: collected once only.
    EXPECT_EQ(Debts::settleFull(db(), seen, QStringLiteral("微信")).refusal,
              DebtText::settledAlready);
    // A part settlement with the same stale debt is refused as well, with a text of its own.
    EXPECT_EQ(Debts::settlePart(db(), seen, QStringLiteral("微信"), QStringLiteral("5")).refusal,
              DebtText::partSettledAlready);
    // Neither refusal wrote a row.
    EXPECT_EQ(rows(QStringLiteral("00021")).size(), 1);
}

// A debt is paid in what the customer hands over: a member card's method, with no card read,
// would settle it on card money no card paid.
TEST_P(DebtsTest, a_member_cards_method_settles_no_debt)
{
    const Debt seen = today().last();
    const QStringList before = rows(seen.oddNumbers);
    // Both the plain card method and a named card kind are refused, for full and part settlement
    // alike.
    for (const char *method : {"会员卡", "会员卡(金卡)"}) {
        SCOPED_TRACE(method);
        const QString m = QString::fromUtf8(method);
        EXPECT_EQ(Debts::settleFull(db(), seen, m).refusal, PaymentText::cardOnMemberPage);
        EXPECT_EQ(Debts::settlePart(db(), seen, m, QStringLiteral("30")).refusal,
                  PaymentText::cardOnMemberPage);
        EXPECT_EQ(rows(seen.oddNumbers), before);
    }
    // The amount owed is the same as before the refusals.
    EXPECT_EQ(today().last().amount, seen.amount);
}

TEST_P(DebtsTest, a_part_paid_leaves_the_rest_owed_and_more_than_owed_ends_it)
{
    Debt seen = today().last();
    // Empty, zero, non-numeric and negative parts are refused before anything is written.
    for (const char *bad : {"", "0", "abc", "-5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(
            Debts::settlePart(db(), seen, QStringLiteral("现金"), QString::fromLatin1(bad)).refusal,
            DebtText::enterPart);
    }
    const DebtSettlement part
        = Debts::settlePart(db(), seen, QStringLiteral("现金"), QStringLiteral("30"));
    ASSERT_TRUE(part.settled());
    EXPECT_FALSE(part.whole);
    // A part splits the debt. The original row keeps the debt method with 70 - 30 = 40 still owed
    // and no remark. A new row records the 30 in cash with the settled date. Both keep the signing
    // time, start time and cashier.
    EXPECT_EQ(rows(QStringLiteral("00021")),
              (QStringList {QStringLiteral("欠款|40|1||") + at("12:00:00") + QLatin1Char('|')
                                + at("09:00:00") + QStringLiteral("|0009|0"),
                            QStringLiteral("现金|30|1|") + settledToday() + QLatin1Char('|')
                                + at("12:00:00") + QLatin1Char('|') + at("09:00:00")
                                + QStringLiteral("|0009|0")}));
    // The lines keep their methods while the debt is open.
    EXPECT_EQ(db().scalar(QStringLiteral("select MethodPayment from xsmx where "
                                         "OddNumbers='00021'"))
                  .toString(),
              QStringLiteral("欠款;"));
    // The amount seen before is stale now.
    EXPECT_EQ(Debts::settlePart(db(), seen, QStringLiteral("现金"), QStringLiteral("10")).refusal,
              DebtText::partSettledAlready);
    // Reading the list again gives the current 40, which the next part is checked against.
    seen = today().last();
    EXPECT_EQ(seen.amount, 40_yuan);
    // 80 against 40 owed closes the debt; whole tells the caller it ended rather than being
    // part-paid.
    const DebtSettlement rest
        = Debts::settlePart(db(), seen, QStringLiteral("微信"), QStringLiteral("80"));
    ASSERT_TRUE(rest.settled());
    EXPECT_TRUE(rest.whole);
    EXPECT_EQ(today().size(), 1);
}

TEST_P(DebtsTest, a_debt_settled_long_after_its_signing_reaches_the_cloud)
{
    // The uploads go to a local CloudSimServer, and the override points the till's services base
    // URL at it.
    CloudSimServer cloud;
    ASSERT_TRUE(cloud.start()) << cloud.errorString().toStdString();
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
    GstrStoreCode = QStringLiteral("S01");
    TTransferInfoService client;
    client.setReceiveTimeout(10000);
    // Signed in 2020 and uploaded then, far outside the upload's window of recent bills.
    const qint64 line = SaleLineRow(QStringLiteral("00023"))
                            .dish(QStringLiteral("D01"), QStringLiteral("宫保鸡丁"))
                            .priced(10_yuan)
                            .settled(QStringLiteral("2020-01-01 12:00:00"))
                            .set(QStringLiteral("MethodPayment"), QStringLiteral("欠款;"))
                            .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
                            .insert(db());
    // Listing the 2020 date finds the old debt and gives the zj used to find its payment in the
    // cloud.
    const QVector<Debt> old
        = Debts::list(db(), QDate(2020, 1, 1), QDate(2020, 1, 1), DebtSearch::All, {});
    ASSERT_EQ(old.size(), 1);
    const QDateTime now = QDateTime::currentDateTime();
    BillUpload upload(db(), client, UploadAccount::fromGlobals());
    // Before settling, the old bill is not among billsToSend, since its rows are marked sent and
    // it lies outside the recent window.
    ASSERT_FALSE(upload.billsToSend(now).contains(QStringLiteral("00023")));

    ASSERT_TRUE(Debts::settleFull(db(), old.first(), QStringLiteral("现金")).settled());
    // Settling resets ReturnPut, which brings the 2020 bill back into billsToSend whatever its
    // age.
    EXPECT_TRUE(upload.billsToSend(now).contains(QStringLiteral("00023")));
    // Up to three upload cycles, stopping as soon as one sends no bills.
    for (int cycle = 0; cycle < 3 && !upload.run(now).bills.isEmpty(); ++cycle) { }
    // Finds the values the cloud holds for a row by its local zj key; empty when the row never
    // arrived.
    const auto heldOf = [](const QVector<CloudSimHeldRow> &rows, qint64 key) {
        for (const CloudSimHeldRow &r : rows)
            if (r.key == QString::number(key))
                return r.values;
        return QStringList();
    };
    // Field 3 of the held payment is its method: the settled debt row arrives as a cash payment.
    EXPECT_EQ(heldOf(cloud.heldPayments(), old.first().zj).value(3), QStringLiteral("现金"));
    EXPECT_FALSE(heldOf(cloud.heldLines(), line).isEmpty());
    // After a successful upload the settled fkd row is marked sent again.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from fkd where OddNumbers='00023' and "
                                         "ReturnPut='1'"))
                  .toInt(),
              1);
}

TEST_P(DebtsTest, the_form_refuses_an_inverted_range_and_exports_the_list)
{
    ScriptedMessageBoxes boxes;
    // With ReceptionUse true the combo is filled from fkfs methods for reception use; the debt
    // method is there in fkfs yet is not offered.
    GstrReceptionUse = QStringLiteral("true");
    db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values ('现金', "
                             "'true'), ('欠款', 'true')"));
    Txsjzfom form;
    form.FormShow();
    EXPECT_EQ(form.Combfkfs->count(), 1); // no "欠款"
    // Exporting before any query is refused.
    form.bdcClick();
    // Tomorrow as the start makes an inverted range, so the query is refused with the range text.
    form.dateFrom->setDate(QDate::currentDate().addDays(1));
    form.bcxClick();
    EXPECT_EQ(boxes.texts(), (QStringList {DebtText::exportQueryFirst, DebtText::rangeWrong}));
    boxes.clear();
    form.dateFrom->setDate(QDate::currentDate());
    form.bcxClick();
    ASSERT_EQ(form.grd->model()->rowCount(), 2);
    const QString file = m_folder->file(QStringLiteral("欠款单.xlsx"));
    // The file prompt returns a fixed path, so the export writes without showing a dialog.
    form.setExportFileAsk([&] { return file; });
    form.bdcClick();
    EXPECT_EQ(boxes.texts(), QStringList {DebtText::exportDone});
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A workbook file starts with the zip signature.
    EXPECT_EQ(written.read(2), QByteArray("PK")); // a workbook is a zip archive
    boxes.clear();
    // A path inside a folder that does not exist makes the export fail with a single message other
    // than the success text.
    form.setExportFileAsk([&] { return m_folder->file(QStringLiteral("no/such/out.xlsx")); });
    form.bdcClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_NE(boxes.texts().first(), DebtText::exportDone);

    // Full settlement from the form: the debt leaves the list.
    boxes.clear();
    // Index 0 is the only method offered, cash; bzdClick asks for confirmation and then settles in
    // full.
    form.Combfkfs->setCurrentIndex(0);
    form.bzdClick();
    EXPECT_EQ(boxes.texts(), (QStringList {DebtText::confirmFull, DebtText::fullDone}));
    EXPECT_EQ(form.grd->model()->rowCount(), 1);
}

TEST_P(DebtsTest, the_debt_list_is_finger_sized_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    Txsjzfom form;
    form.FormShow();
    form.bcxClick();
    ASSERT_EQ(form.grd->model()->rowCount(), 2);
    // tooSmallForFinger lists the controls too small to tap; an empty join means none on that
    // screen.
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

// The part settlement's panel shows every field whole, the time with its year first of all.
TEST_P(DebtsTest, the_part_settlement_panel_shows_its_fields_whole_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    GstrReceptionUse = QStringLiteral("true");
    db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values ('现金', "
                             "'true')"));
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Txsjzfom form;
        placeOnScreen(&form, screen);
        form.bcxClick();
        ASSERT_EQ(form.grd->model()->rowCount(), 2);
        // Selecting the first row lets bbfClick open the part settlement panel for that debt.
        form.grd->setCurrentIndex(form.grd->model()->index(0, 0));
        form.bbfClick();
        // Flushes pending layout requests so widget sizes are final before they are measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(form.RzPanel2->isVisible());
        EXPECT_TRUE(fitsScreen(&form, screen));
        // 19 characters is the whole yyyy-MM-dd hh:mm:ss time.
        EXPECT_EQ(form.edsj->text().size(), 19);
        for (const QLineEdit *box : {form.Eddh, form.Edkh, form.edzh, form.edsj, form.Edqkje}) {
            // Text width plus 8 pixels must fit inside the box, and a cursor at 0 shows the start
            // of the text rather than its end.
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 8, box->width())
                << box->objectName().toStdString() << " " << box->text().toStdString();
            EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
        }
    }
}

// A till without a keyboard: "部分结款" opens the keyboard on the amount, the whole debt
// selected, so the keys typed are the part paid.
TEST_P(DebtsTest, a_part_is_typed_by_finger_and_paid_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    GstrReceptionUse = QStringLiteral("true");
    db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values ('现金', "
                             "'true')"));
    // Today's debts total 70 + 30 = 100, and each screen pays 1.5 off the selected debt, so the
    // running total falls by 1.5 per pass.
    Money owed = 100_yuan;
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Txsjzfom form;
        placeOnScreen(&form, screen);
        form.Combfkfs->setCurrentIndex(0);
        form.bcxClick();
        ASSERT_EQ(form.grd->model()->rowCount(), 2);
        boxes.clear();
        // Tapping the part button must open the on-screen keyboard focused on the amount box,
        // placed so it does not cover that box.
        tapWidget(form.bbf);
        OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form);
        ASSERT_TRUE(keyboard);
        EXPECT_EQ(keyboard->FHandleParentFocusDef, form.edfkje);
        EXPECT_FALSE(keyboard->frameGeometry().intersects(
            QRect(form.edfkje->mapToGlobal(QPoint(0, 0)), form.edfkje->size())));
        for (const QString &caption :
             {QStringLiteral("1"), QStringLiteral("·"), QStringLiteral("5")}) {
            QPushButton *key = nullptr;
            // Finds each visible key by its caption; the middle dot key types the decimal point,
            // as the 1.5 below shows.
            for (QPushButton *b : keyboard->findChildren<QPushButton *>())
                if (b->isVisible() && b->text() == caption)
                    key = b;
            ASSERT_TRUE(key) << caption.toStdString();
            key->click();
        }
        EXPECT_EQ(form.edfkje->text(), QStringLiteral("1.5"));
        tapWidget(form.bbfjk);
        // The confirmation box comes first, then the done text with an exclamation mark added.
        EXPECT_EQ(boxes.texts(),
                  (QStringList {DebtText::confirmPart, DebtText::partDone + QStringLiteral("!")}));
        EXPECT_FALSE(form.RzPanel2->isVisible());
        EXPECT_FALSE(FieldKeyboards::shownOver(&form)); // gone with the panel
        owed -= 1.5_yuan;
        Money left;
        // Sums what remains of today's debts, whichever one the part was taken from.
        for (const Debt &d : today())
            left += d.amount;
        EXPECT_EQ(left, owed);
    }
}

// The amount's keyboard leaves the debt in sight: the cashier reads it while typing the part.
TEST_P(DebtsTest, the_part_keyboard_leaves_the_debt_and_the_panel_in_sight_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Txsjzfom form;
        placeOnScreen(&form, screen);
        QApplication::setActiveWindow(&form);
        form.bcxClick();
        ASSERT_GT(form.grd->model()->rowCount(), 0);
        tapWidget(form.bbf);
        OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form);
        ASSERT_TRUE(keyboard);
        // The keyboard must leave the debt amount box uncovered; the two helpers below must also
        // return empty strings.
        EXPECT_FALSE(keyboard->frameGeometry().intersects(
            QRect(form.Edqkje->mapToGlobal(QPoint(0, 0)), form.Edqkje->size())));
        EXPECT_EQ(keyboardCoversWithRoom(keyboard).join(QLatin1Char(',')).toStdString(), "");
        EXPECT_EQ(keyboardRuleBreak(form.edfkje).toStdString(), "");
    }
}

// The export asks where by finger, among the drives and the program folder, and writes a
// workbook under a name of its own with the workbook's extension.
TEST_P(DebtsTest, the_export_chooses_its_place_by_finger_and_writes_a_workbook)
{
    ScriptedMessageBoxes boxes;
    Txsjzfom form;
    form.FormShow();
    form.bcxClick();
    ASSERT_EQ(form.grd->model()->rowCount(), 2);
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QDir folder(m_folder->path());
        int asked = 0;
        // The hook answers every modal dialog: any other dialog returns 0, while the place dialog
        // is checked on this screen and accepted with its last entry chosen.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            auto *place = qobject_cast<ExportPlaceDialog *>(dialog);
            if (!place)
                return 0;
            ++asked;
            placeOnScreen(place, screen);
            EXPECT_TRUE(fitsScreen(place, screen));
            EXPECT_EQ(tooSmallForFinger(place).join(QStringLiteral(", ")).toStdString(), "");
            const int last = place->lstPlaces->count() - 1;
            // The last entry must itself be at least fingerHeight tall.
            EXPECT_GE(place->lstPlaces->visualItemRect(place->lstPlaces->item(last)).height(),
                      fingerHeight);
            place->lstPlaces->setCurrentRow(last); // the program folder
            return int(QDialog::Accepted);
        });
        boxes.clear();
        form.bdcClick();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(boxes.texts(), QStringList {DebtText::exportDone});
        // The export picks its own file name with the list's prefix. Exactly one file is expected
        // each pass, and it is removed afterwards so the next screen's count starts from none.
        const QStringList written = folder.entryList({QStringLiteral("欠款单*")}, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written.first().endsWith(QStringLiteral(".xlsx")));
        QFile::remove(folder.filePath(written.first()));
    }
}

TEST(ExportPlaceTest, removable_drives_then_the_program_folder_and_always_a_workbook)
{
    // From these mount points the list keeps the two folders under the user media trees, captioned
    // by their last folder name. It drops /, /home and the bare /media, and adds the program
    // folder last, without its trailing slash.
    const QList<ExportPlace> places = ExportPlaceDialog::places(
        {QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/media/pos/U盘"),
         QStringLiteral("/run/media/pos/KINGSTON"), QStringLiteral("/media")},
        QStringLiteral("/opt/till/"));
    QStringList seen;
    for (const ExportPlace &place : places)
        seen << place.caption + QLatin1Char('|') + place.folder;
    EXPECT_EQ(seen,
              (QStringList {QStringLiteral("移动磁盘 U盘|/media/pos/U盘"),
                            QStringLiteral("移动磁盘 KINGSTON|/run/media/pos/KINGSTON"),
                            QStringLiteral("程序目录|/opt/till")}));
    struct Case
    {
        const char *given;
        const char *written;
    };
    // .xlsx in any letter case is kept as given; any other name, .xls included, gets .xlsx
    // appended.
    for (const Case &c : {Case {"out", "out.xlsx"}, Case {"out.xlsx", "out.xlsx"},
                          Case {"out.XLSX", "out.XLSX"}, Case {"out.xls", "out.xls.xlsx"}})
        EXPECT_EQ(ExportPlaceDialog::workbookName(QString::fromLatin1(c.given)),
                  QString::fromLatin1(c.written));
}

INSTANTIATE_TEST_SUITE_P(Engines, DebtsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
