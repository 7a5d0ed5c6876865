// The widgets both checkouts share, under each checkout's own names: the member and the object
// name (what findChild finds) are the same widget.
#include "../support/testdatabase.h"

#include <frontdesk/checkout/forms/discountpage.h>
#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Checks on both checkout forms that each listed member pointer is the very widget findChildren
// finds under the given object name, and that exactly one descendant carries that name. Each Name
// pairs a widget with the name it should answer to, and expectNamed walks the list against one
// form. The forms are only constructed, never shown, so the names must be set when each form is
// built.
struct Name
{
    const QObject *widget;
    const char *name;
};

void expectNamed(const QDialog &form, const std::vector<Name> &names)
{
    // An ASSERT inside the loop ends expectNamed at the first bad name, leaving the later names of
    // that form unchecked.
    for (const Name &n : names) {
        SCOPED_TRACE(n.name);
        ASSERT_NE(n.widget, nullptr);
        // findChildren searches all descendants, so a second widget with the same name anywhere in
        // the form makes the count fail.
        const QList<QObject *> found = form.findChildren<QObject *>(QLatin1String(n.name));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front(), n.widget);
    }
}

TEST(CheckoutWidgetNames, each_given_name_is_its_widget_on_both_checkouts)
{
    // Widgets need the application object, so it must exist before either form is built.
    ensureTestApplication();
    Tkcjzfom f;
    // Member and object names are the same throughout, except the leave button of TabSheet3, which
    // must answer to bqx3.
    expectNamed(f,
                {{f.edys, "edys"},
                 {f.edss, "edss"},
                 {f.edje, "edje"},
                 {f.edyfje, "edyfje"},
                 {f.edzl, "edzl"},
                 {f.txtzl, "txtzl"},
                 {f.DBGridEh1, "DBGridEh1"},
                 {f.pmpay, "pmpay"},
                 {f.pnlOldSave, "pnlOldSave"},
                 {f.checkfp, "checkfp"},
                 {f.r3, "r3"},
                 {f.r1, "r1"},
                 {f.r2, "r2"},
                 {f.b100, "b100"},
                 {f.b50, "b50"},
                 {f.b20, "b20"},
                 {f.b10, "b10"},
                 {f.btjfk, "btjfk"},
                 {f.bjz, "bjz"},
                 {f.bqx, "bqx"},
                 {f.bjz3, "bjz3"},
                 {f.edyhje, "edyhje"},
                 {f.edzkl, "edzkl"},
                 {f.bzdyh, "bzdyh"},
                 {f.bzdzk, "bzdzk"},
                 {f.TabSheet3->leave, "bqx3"}});
    TfrmCheckOut d;
    expectNamed(d,
                {{d.rzpnltxtzl, "rzpnltxtzl"},
                 {d.edtMoney, "edtMoney"},
                 {d.edtPaidIn, "edtPaidIn"},
                 {d.edtPay, "edtPay"},
                 {d.edtyfje, "edtyfje"},
                 {d.edtshowPay, "edtshowPay"},
                 {d.dbgrdhMoneyM, "dbgrdhMoneyM"},
                 {d.pmPay, "pmPay"},
                 {d.pnlpayopera, "pnlpayopera"},
                 {d.rbPrintingPaid, "rbPrintingPaid"},
                 {d.rbNoPrintingPaid, "rbNoPrintingPaid"},
                 {d.CheckBox1, "CheckBox1"},
                 {d.btnIncMoney, "btnIncMoney"},
                 {d.btnCheckout, "btnCheckout"},
                 {d.btnCancelA, "btnCancelA"},
                 {d.btnBack, "btnBack"},
                 {d.btnCancel, "btnCancel"},
                 {d.edtDiscountYHMoney, "edtDiscountYHMoney"},
                 {d.edtDiscountMoney, "edtDiscountMoney"},
                 {d.btnZdyh, "btnZdyh"},
                 {d.btnZdzk, "btnZdzk"}});
}

} // namespace
