// The customer picker as each caller uses it: a choice handed back, nothing on "返回", a
// customer just added handed back only to "新增客户".
#include "../support/fingertyping.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/forms/khxzfrm.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/letterkeypads.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardForNum.h>

#include <common/GlobalVal.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace {

// Drives the customer picker and the add-customer dialog with their buttons and keypads, against
// two seeded customers, one of them with a quote in its name. Modal dialogs opened by PickCustomer
// are intercepted by a show hook that shows the dialog, lets the test act on it, and returns its
// result, so each block tests what one tag hands back. The other tests use the picker and the add
// dialog directly to check the search, the keypads, the focus and adding a customer on each till
// screen. ScriptedMessageBoxes gathers every message shown, and each test compares the list at its
// end.
class CustomerPickerTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        // The quote in 王'先生 lets a search for ' match exactly one customer.
        for (const char *name : {"王'先生", "李女士"}) {
            Customer c;
            c.name = QString::fromUtf8(name);
            c.tel = QStringLiteral("021-1");
            ASSERT_TRUE(Customers::add(db(), c).isEmpty());
        }
    }

    void TearDown() override
    {
        // Deleted before DbTest::TearDown runs.
        delete khxzfom;
        DbTest::TearDown();
    }

    ScriptedMessageBoxes m_boxes;
};

TEST_P(CustomerPickerTest, each_caller_gets_what_its_tag_asks_for)
{
    // The picker's own dialogs (add customer) go through the same hook.
    const auto act = [](const std::function<void(QDialog *)> &onShow) {
        // Replaces the modal run of each dialog while the returned hook lives; every dialog shown,
        // the nested add dialog too, reaches onShow.
        return ScopedShowModalHook([onShow](QDialog *d) {
            d->show();
            onShow(d);
            return d->result();
        });
    };
    {
        // Tag sc: search for ', expect one row, choose it.
        auto hook = act([](QDialog *d) {
            auto *picker = qobject_cast<Tkhxzfom *>(d);
            picker->edcx->setText(QStringLiteral("'"));
            picker->bczClick();
            EXPECT_EQ(picker->DBGridEh1->model()->rowCount(), 1);
            picker->bxzClick();
        });
        const std::optional<Customer> chosen = PickCustomer(QStringLiteral("sc"));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->name, QStringLiteral("王'先生"));
        EXPECT_EQ(chosen->tel, QStringLiteral("021-1"));
    }
    {
        // Tag kc: the return button leaves the picker with no customer.
        auto hook = act([](QDialog *d) { qobject_cast<Tkhxzfom *>(d)->bfhClick(); });
        EXPECT_FALSE(PickCustomer(QStringLiteral("kc")).has_value());
    }
    {
        // "新增客户": the add-customer dialog at once; its new name comes back.
        auto hook = act([](QDialog *d) {
            // The cast filters the dialogs: only the add dialog is acted on, and the picker shown
            // with it is left alone.
            if (auto *add = qobject_cast<TfrmSignCust *>(d)) {
                add->edtName->setText(QStringLiteral("李女士"));
                // 李女士 already exists, so this gives the nameExists message and adds nothing.
                add->bqdClick(); // a name that is there already
                add->edtName->setText(QStringLiteral(" 赵总 "));
                add->bqdClick();
            }
        });
        const std::optional<Customer> added = PickCustomer(QStringLiteral("CheckOutzz"), true);
        ASSERT_TRUE(added.has_value());
        // The name comes back trimmed of the spaces it was typed with.
        EXPECT_EQ(added->name, QStringLiteral("赵总"));
    }
    // Two messages in this order: confirmChoice, then nameExists.
    EXPECT_EQ(m_boxes.texts(),
              (QStringList {CustomerText::confirmChoice, CustomerText::nameExists}));
    // The two seeded customers plus 赵总; the refused duplicate adds no row.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from kh")).toInt(), 3);
}

TEST_P(CustomerPickerTest, an_empty_search_asks_for_a_text)
{
    Tkhxzfom picker;
    picker.FormShow();
    // On show, an empty search lists both seeded customers.
    EXPECT_EQ(picker.DBGridEh1->model()->rowCount(), 2);
    picker.bczClick();
    EXPECT_EQ(m_boxes.texts(), QStringList {CustomerText::enterSearch});
}

TEST_P(CustomerPickerTest, the_keypads_type_into_the_search_and_enter_searches)
{
    Customer c;
    c.name = QStringLiteral("张先生");
    c.mobileTel = QStringLiteral("13900001111");
    ASSERT_TRUE(Customers::add(db(), c).isEmpty());
    Tkhxzfom picker;
    picker.show();
    QApplication::setActiveWindow(&picker);
    // Showing and activating the picker must put the focus in the search box.
    ASSERT_EQ(QApplication::focusWidget(), picker.edcx);
    EXPECT_TRUE(picker.keypads->panlsz->isVisible());
    EXPECT_FALSE(picker.keypads->panlzm->isVisible());
    // 1, 3, 8, back, 9, 0 gives 13, 138, 13, then 1390.
    for (const char *k : {"1", "3", "8", "≮", "9", "0"})
        LetterKeypads::key(picker.keypads->panlsz, QString::fromUtf8(k))->click();
    picker.keypads->letters->click();
    EXPECT_TRUE(picker.keypads->panlzm->isVisible());
    EXPECT_FALSE(picker.keypads->panlsz->isVisible());
    // Back on the letter pad takes 1390 to 139.
    LetterKeypads::key(picker.keypads->panlzm, QStringLiteral("≮"))->click();
    EXPECT_EQ(picker.edcx->text(), QStringLiteral("139"));
    LetterKeypads::key(picker.keypads->panlzm, QStringLiteral("←┘"))->click();
    // Enter searches for 139: only 张先生's mobile number holds it, the others having the telephone
    // 021-1.
    EXPECT_EQ(picker.DBGridEh1->model()->rowCount(), 1);
    // No key took the focus from the search box.
    EXPECT_EQ(QApplication::focusWidget(), picker.edcx);
    picker.hide();
    picker.show();
    EXPECT_TRUE(picker.keypads->panlsz->isVisible()); // the digits again on each show
}

// Over the picker, whose keypad it blocks: each box opens its own keyboard, the number pad for
// the telephones.
TEST_P(CustomerPickerTest, a_credit_customer_is_added_by_finger_on_each_screen)
{
    struct Box
    {
        // A pointer to a box member, so one table serves each new dialog.
        QLineEdit *TfrmSignCust::*box;
        const char *text;
        bool numberPad;
    };
    const Box boxes[] = {
        {&TfrmSignCust::edtName, "wang", false},
        {&TfrmSignCust::edtTel, "83001234", true},
        {&TfrmSignCust::edtMobileTel, "13800001111", true},
        {&TfrmSignCust::edtAddress, "zhongshan8", false},
        {&TfrmSignCust::edtremarks, "vip", false},
    };
    int added = 0;
    // One new dialog per till screen, placed on it.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        TfrmSignCust add;
        placeOnScreen(&add, screen);
        QString name;
        for (const Box &b : boxes) {
            QLineEdit *box = add.*(b.box);
            QString text = QString::fromLatin1(b.text);
            // The counter makes each screen's name unique, as wang1, wang2 and so on, since a name
            // already there is refused.
            if (box == add.edtName)
                name = text += QString::number(++added);
            // typeByFinger reports a problem as text; none is expected.
            EXPECT_EQ(typeByFinger(box, text).toStdString(), "") << b.text;
            EXPECT_EQ(box->text(), text);
            // The keyboard shown over the dialog must be the number pad for exactly the two
            // telephone boxes.
            EXPECT_EQ(qobject_cast<TfrmKeyBoardForNum *>(FieldKeyboards::shownOver(&add))
                          != nullptr,
                      b.numberPad)
                << b.text;
        }
        tapWidget(add.bqd);
        EXPECT_EQ(add.FstrbackName, name);
        // Exactly one row holds this screen's name with all the typed fields.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from kh where khNames=? and Tel=? "
                                             "and MobileTel=? and Address=? and Remarks=?"),
                              {name, QStringLiteral("83001234"), QStringLiteral("13800001111"),
                               QStringLiteral("zhongshan8"), QStringLiteral("vip")})
                      .toInt(),
                  1);
    }
    // No message may appear on any screen; any shown are printed.
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, CustomerPickerTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
