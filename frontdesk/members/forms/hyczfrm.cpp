/*
 * Builds the member menu: ten buttons in rows of five, each opening one member operation form,
 * plus a panel for a second screen's width and height that FormShow hides. Each operation form
 * lives in its own global pointer. showOverMenu creates the form on first use, lays it over the
 * menu and shows it modally, and later clicks reuse the same object. ShowMemberMenu opens the menu
 * itself the same way. FreeMemberForms deletes every form and nulls its pointer, so the next use
 * builds a fresh one.
 */
#include "hyczfrm.h"

#include "cardstateforms.h"
#include "hkfrm.h"
#include "qtbkfrm.h"
#include "qtckfrm.h"
#include "qtczfrm.h"
#include "qtfhfrm.h"
#include "tkfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Thyczfom *hyczfom = nullptr;

// The pointer is taken by reference, so the global itself receives the new form.
template<typename Form>
static void showForm(Form *&form)
{
    if (!form)
        form = new Form;
    ShowModal(form);
}

// An operation form covers the menu: the cashier sees one screen at a time.
template<typename Form>
static void showOverMenu(Form *&form, QWidget *menu)
{
    if (!form)
        form = new Form;
    form->coverWindow(menu);
    ShowModal(form);
}

Thyczfom::Thyczfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("hyczfom"));
    setWindowTitle(QStringLiteral("会员管理"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    bhycz = touchButton("bhycz", QStringLiteral("充值"), this);
    bhycx = touchButton("bhycx", QStringLiteral("查询"), this);
    bhybk = touchButton("bhybk", QStringLiteral("办卡"), this);
    bjffh = touchButton("bjffh", QStringLiteral("积分返还"), this);
    suiButton3 = touchButton("suiButton3", QStringLiteral("退款"), this);
    suiButton4 = touchButton("suiButton4", QStringLiteral("换卡"), this);
    suiButton5 = touchButton("suiButton5", QStringLiteral("注销"), this);
    suiButton6 = touchButton("suiButton6", QStringLiteral("挂失"), this);
    suiButton7 = touchButton("suiButton7", QStringLiteral("解挂"), this);
    btc = touchButton("btc", QStringLiteral("返  回"), this);
    const QList<QPushButton *> buttons
        = {bhycz,      bhycx,      bhybk,      bjffh,      suiButton3,
           suiButton4, suiButton5, suiButton6, suiButton7, btc};
    // The index gives row i / 5 and column i % 5. For example, suiButton6 at index 7 lands in row
    // 1, column 2, and btc at index 9 in row 1, column 4.
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setMinimumSize(160, 72);
        grid->addWidget(buttons[i], i / 5, i % 5);
    }
    layout->addLayout(grid);

    // Panel1 holds the second screen size choices. FormShow hides it on every show.
    Panel1 = named(new QWidget(this), "Panel1");
    auto *panel = new QHBoxLayout(Panel1);
    combk = named(new QComboBox(Panel1), "combk");
    combk->addItems(
        {"640", "800", "1024", "1152", "1280", "1360", "1400", "1440", "1600", "1680", "1920"});
    combk->setCurrentText(QStringLiteral("800"));
    combg = named(new QComboBox(Panel1), "combg");
    combg->addItems(
        {"480", "600", "720", "768", "800", "864", "900", "960", "1024", "1050", "1080", ""});
    combg->setCurrentText(QStringLiteral("600"));
    suiButton1 = touchButton("suiButton1", QStringLiteral("显  示"), Panel1);
    panel->addWidget(new QLabel(QStringLiteral("双屏宽度"), Panel1));
    panel->addWidget(combk);
    panel->addWidget(new QLabel(QStringLiteral("双屏高度"), Panel1));
    panel->addWidget(combg);
    panel->addWidget(suiButton1);
    layout->addWidget(Panel1);

    connect(bhycz, &QPushButton::clicked, this, &Thyczfom::bhyczClick);
    connect(bhycx, &QPushButton::clicked, this, &Thyczfom::bhycxClick);
    connect(bhybk, &QPushButton::clicked, this, &Thyczfom::bhybkClick);
    connect(bjffh, &QPushButton::clicked, this, &Thyczfom::bjffhClick);
    connect(suiButton1, &QPushButton::clicked, this, &Thyczfom::suiButton1Click);
    connect(suiButton3, &QPushButton::clicked, this, &Thyczfom::suiButton3Click);
    connect(suiButton4, &QPushButton::clicked, this, &Thyczfom::suiButton4Click);
    connect(suiButton5, &QPushButton::clicked, this, &Thyczfom::suiButton5Click);
    connect(suiButton6, &QPushButton::clicked, this, &Thyczfom::suiButton6Click);
    connect(suiButton7, &QPushButton::clicked, this, &Thyczfom::suiButton7Click);
    connect(btc, &QPushButton::clicked, this, &QDialog::reject);
}

void Thyczfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Thyczfom::FormShow()
{
    // The panel is hidden again each time the menu is shown, and its width is pinned to 488.
    Panel1->hide();
    Panel1->setFixedWidth(488);
}

void Thyczfom::bhyczClick()
{
    showOverMenu(qtczfom, this);
}
void Thyczfom::bhycxClick()
{
    showOverMenu(qtckfom, this);
}
void Thyczfom::bhybkClick()
{
    showOverMenu(qtbkfom, this);
}
void Thyczfom::bjffhClick()
{
    showOverMenu(qtfhfom, this);
}
void Thyczfom::suiButton3Click()
{
    showOverMenu(tkfom, this);
}
void Thyczfom::suiButton4Click()
{
    showOverMenu(hkfom, this);
}
void Thyczfom::suiButton5Click()
{
    showOverMenu(zxfom, this);
}
void Thyczfom::suiButton6Click()
{
    showOverMenu(gsfom, this);
}
void Thyczfom::suiButton7Click()
{
    showOverMenu(jgfom, this);
}

void Thyczfom::suiButton1Click()
{
    // The hook is tested before the call because it may be unset. The size goes as the two combo
    // texts, and the menu closes either way.
    if (settingsMenuForms().showSecondScreen)
        settingsMenuForms().showSecondScreen(combk->currentText(), combg->currentText());
    close();
}

void ShowMemberMenu()
{
    showForm(hyczfom);
}

// Deleting a null pointer does nothing, so forms that were never opened are fine here. Resetting
// to null makes the next use create the form again.
template<typename Form>
static void freeForm(Form *&form)
{
    delete form;
    form = nullptr;
}

void FreeMemberForms()
{
    // The forms are made with no parent, so deleting the menu would not delete them; each needs
    // its own delete.
    freeForm(qtczfom);
    freeForm(qtckfom);
    freeForm(qtbkfom);
    freeForm(qtfhfom);
    freeForm(tkfom);
    freeForm(hkfom);
    freeForm(zxfom);
    freeForm(gsfom);
    freeForm(jgfom);
    freeForm(hyczfom);
}
