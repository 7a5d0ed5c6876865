/*
 * The dialog that moves one bill line to the open bill of another desk. The caller fills the
 * source captions and the hidden line key in labzj. Enter in Edxth looks the typed desk up with
 * LineMove::lookUp, shows its caption and presses the move button. That button checks the target
 * against the source desk again with LineMove::checkTarget, asks for confirmation and calls
 * LineMove::move. Every refusal is shown and returns the focus to Edxth, and only a finished move
 * accepts. LineMoveDialog creates the one instance on demand.
 */
#include "dpztfrm.h"

#include <frontdesk/tables/linemove.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Stays null until LineMoveDialog creates the dialog.
Tdpztfom *dpztfom = nullptr;

namespace {

// The keypad's given names.
const struct
{
    const char *caption;
    const char *name;
} keyNames[]
    = {{"1", "suiButton1"},  {"2", "suiButton2"},  {"3", "suiButton3"},    {"4", "suiButton4"},
       {"5", "suiButton5"},  {"6", "suiButton6"},  {"7", "suiButton7"},    {"8", "suiButton8"},
       {"9", "suiButton9"},  {"0", "suiButton10"}, {"Del", "suiButton11"}, {"·", "suiButton12"},
       {"≮", "suiButton15"}, {"←┘", "suiButton16"}};

} // namespace

Tdpztfom::Tdpztfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dpztfom"));
    setWindowTitle(QStringLiteral("单品转台"));
    txtzz = namedLabel("txtzz", QString(), this);
    txtdh = namedLabel("txtdh", QString(), this);
    labzj = namedLabel("labzj", QString(), this);
    labzj->hide();
    txtbh = namedLabel("txtbh", QString(), this);
    txtmc = namedLabel("txtmc", QString(), this);
    txtsl = namedLabel("txtsl", QString(), this);
    txtje = namedLabel("txtje", QString(), this);
    Edxth = named(new QLineEdit(this), "Edxth");
    Edxth->setMinimumHeight(touchHeight);
    Edxth->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edxth));
    txtxzz = namedLabel("txtxzz", QString(), this);
    panlsz = new NumberKeypad(this);
    // Each pair names the keypad button that carries its caption. A button is named only when
    // key() returns one for that caption.
    for (const auto &k : keyNames)
        if (QPushButton *key = panlsz->key(QString::fromUtf8(k.caption)))
            key->setObjectName(QLatin1String(k.name));
    bqr = touchButton("bqr", QStringLiteral("转  台"), this);
    bqx = touchButton("bqx", QStringLiteral("取  消"), this);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("原桌台"), txtzz);
    fields->addRow(QStringLiteral("单号"), txtdh);
    fields->addRow(QStringLiteral("编号"), txtbh);
    fields->addRow(QStringLiteral("品名"), txtmc);
    fields->addRow(QStringLiteral("数量"), txtsl);
    fields->addRow(QStringLiteral("实收"), txtje);
    fields->addRow(QStringLiteral("转到台号"), Edxth);
    fields->addRow(QStringLiteral("转到桌台"), txtxzz);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bqr);
    buttons->addWidget(bqx);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(labzj);
    layout->addWidget(panlsz);
    layout->addLayout(buttons);

    connect(Edxth, &QLineEdit::returnPressed, this, &Tdpztfom::EdxthKeyPress);
    connect(bqr, &QPushButton::clicked, this, &Tdpztfom::bqrClick);
    connect(bqx, &QPushButton::clicked, this, &Tdpztfom::bqxClick);
}

// Selecting the whole number first means the next key press replaces it instead of adding to it.
void Tdpztfom::refuse(const QString &why, bool select)
{
    ShowInfo(why);
    if (select)
        Edxth->selectAll();
    Edxth->setFocus();
}

void Tdpztfom::EdxthKeyPress()
{
    // An empty number does nothing: there is no lookup and no move.
    if (Edxth->text().trimmed().isEmpty())
        return;
    const bool ran = RunRule([&] {
        // The lookup only fills the target caption. A refusal here stops before the move button is
        // pressed.
        const MoveTarget target = LineMove::lookUp(Database::main(), Edxth->text());
        if (!target.refusal.isEmpty()) {
            refuse(target.refusal);
            return false;
        }
        txtxzz->setText(target.caption);
        return true;
    });
    if (!ran)
        return;
    // Pressing the button runs the full target check again in bqrClick, so the lookup only shows
    // the caption early.
    bqr->click();
}

void Tdpztfom::bqrClick()
{
    MoveSource source;
    // txtzz holds "desk|name". left(4) takes the first four characters as the desk, and mid(5)
    // skips the separator. For example "0012|大厅1" gives desk "0012" and name "大厅1". A desk number
    // of any other length would be cut wrongly.
    source.desk = txtzz->text().left(4);
    source.deskName = txtzz->text().mid(5);
    source.bill = txtdh->text().trimmed();
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The check can return a desk number and a caption even when it refuses. Both are written
        // back before the refusal is shown, so the cashier sees the desk that was checked.
        const MoveTarget target = LineMove::checkTarget(db, source.desk, Edxth->text());
        if (!target.desk.isEmpty())
            Edxth->setText(target.desk);
        if (!target.caption.isEmpty())
            txtxzz->setText(target.caption);
        if (!target.refusal.isEmpty()) {
            // For the "no such desk" refusal the number is only focused, not selected. Every other
            // refusal also selects it.
            refuse(target.refusal, target.refusal != LineMoveText::noDesk);
            return false;
        }
        if (!AskYesNo(LineMoveText::confirm))
            return false;
        // The line key comes from the hidden labzj text. A blank or non-numeric label gives 0 from
        // toLongLong.
        const QString refusal = LineMove::move(db, source, labzj->text().toLongLong(), target.desk);
        if (!refusal.isEmpty()) {
            refuse(refusal);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    accept();
}

void Tdpztfom::bqxClick()
{
    reject();
}

// Created on first use, with no parent.
Tdpztfom *LineMoveDialog()
{
    if (!dpztfom)
        dpztfom = new Tdpztfom;
    return dpztfom;
}
