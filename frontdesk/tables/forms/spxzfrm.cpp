/*
 * Lets the user pick a dish from a class tree or by a search, and when called for the sold-out
 * list, adds the dish there. Each showing rebuilds the three-level class tree and lists all
 * dishes. A class click or a search reopens the query qsp through openDishes, which copies its
 * records in order into the two-column grid, so grid row i is record i. The grid's current row
 * moves qsp's cursor and refills the hidden quantity and price fields. bxzClick checks those
 * fields, then reads qsp's current record for SoldOut::addDish.
 */
#include "spxzfrm.h"

#include <frontdesk/tables/soldout.h>

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

// Title of every message box this picker shows.
static const QString pickerCaption = QStringLiteral("系统信息");

Tspxzfom *spxzfom = nullptr;

Tspxzfom::Tspxzfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("spxzfom"));
    setWindowTitle(QStringLiteral("菜品选择"));
    auto *grid = new QGridLayout(this);

    Tv1 = new QTreeWidget;
    Tv1->setObjectName(QStringLiteral("Tv1"));
    Tv1->setHeaderHidden(true);
    Tv1->setUniformRowHeights(true);
    grid->addWidget(Tv1, 0, 0, 4, 1);

    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(Label2, 0, 1, 1, 3);

    edtcx = new QLineEdit;
    edtcx->setObjectName(QStringLiteral("edtcx"));
    edtcx->setPlaceholderText(QStringLiteral("输入菜品编号或名称首字母查找"));
    edtcx->setToolTip(edtcx->placeholderText());
    edtcx->setMinimumSize(240, touchHeight);
    FieldKeyboards::attach(edtcx, FieldKeyboards::Keys::Text);
    grid->addWidget(edtcx, 1, 1);
    bcx = touchButton("bcx", QStringLiteral("查询"));
    grid->addWidget(bcx, 1, 2);

    // Only number and name are shown; the other fields bxzClick needs are read from qsp, not from
    // this model.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("商品号"), QStringLiteral("品名")});
    DBGridEh2 = new QTableView;
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setModel(m_model);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    DBGridEh2->verticalHeader()->setDefaultSectionSize(touchHeight);
    DBGridEh2->verticalHeader()->hide();
    // Sixty dishes scroll under a finger's bar, not a mouse's.
    DBGridEh2->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: %1px; }").arg(touchHeight));
    grid->addWidget(DBGridEh2, 2, 1, 1, 3);
    m_count = new QLabel;
    grid->addWidget(m_count, 3, 1);

    // Quantity and price stay hidden. DataSource1DataChange fills them, and bxzClick only checks
    // that they are not empty.
    Edsl = new QLineEdit;
    Edsl->setObjectName(QStringLiteral("Edsl"));
    Edjg = new QLineEdit;
    Edjg->setObjectName(QStringLiteral("Edjg"));
    Edsl->setVisible(false);
    Edjg->setVisible(false);
    grid->addWidget(Edsl, 3, 2);
    grid->addWidget(Edjg, 3, 3);

    bxz = touchButton("bxz", QStringLiteral("选择"));
    bfh = touchButton("bfh", QStringLiteral(" 返回"));
    grid->addWidget(bxz, 4, 2);
    grid->addWidget(bfh, 4, 3);

    qsp = new Query(this);

    connect(Tv1, &QTreeWidget::itemClicked, this, [this] { Tv1Click(); });
    connect(bcx, &QPushButton::clicked, this, &Tspxzfom::bcxClick);
    connect(edtcx, &QLineEdit::returnPressed, this, &Tspxzfom::bcxClick);
    connect(bxz, &QPushButton::clicked, this, &Tspxzfom::bxzClick);
    connect(bfh, &QPushButton::clicked, this, &Tspxzfom::bgbClick);
    // A double-click goes through the button so it passes the same checks as a tap on "选择".
    connect(DBGridEh2, &QTableView::doubleClicked, bxz, &QPushButton::click);
    // Keeps qsp's cursor on the grid's current row, which relies on openDishes appending records
    // in query order. An invalid index leaves the cursor where it is but still refreshes the
    // fields.
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    qsp->moveTo(current.row());
                DataSource1DataChange();
            });
}

void Tspxzfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tspxzfom::FormShow()
{
    FboolDishAdded = false;
    Tv1->clear();
    RunRule([&] {
        const auto tree = DishPicker::classTree(Database::main(), GintXtcsCategoryClass);
        // Every class a finger high.
        const auto row = [](QTreeWidgetItem *item) {
            item->setSizeHint(0, QSize(0, touchHeight));
            return item;
        };
        // Large classes become top items, middle classes their children and small classes
        // grandchildren; Tv1Click turns this depth back into the class level.
        for (const auto &large : tree) {
            auto *top = row(new QTreeWidgetItem(Tv1, {large.text}));
            for (const auto &middle : large.children) {
                auto *mid = row(new QTreeWidgetItem(top, {middle.text}));
                for (const auto &small : middle.children)
                    row(new QTreeWidgetItem(mid, {small.text}));
            }
        }
        const DishPicker::Selection all = DishPicker::allDishes();
        openDishes(all.sql, all.values);
    });
    Edsl->setVisible(false);
    Edjg->setVisible(false);
    edtcx->clear();
    edtcx->setFocus();
}

void Tspxzfom::openDishes(const QString &sql, const QVariantList &values)
{
    qsp->setSql(sql, values);
    qsp->open();
    m_model->removeRows(0, m_model->rowCount());
    for (int row = 0; row < qsp->recordCount(); ++row) {
        qsp->moveTo(row);
        m_model->appendRow({new QStandardItem(qsp->asString(QStringLiteral("ProductNo"))),
                            new QStandardItem(qsp->asString(QStringLiteral("ProductName")))});
    }
    m_count->setText(QStringLiteral("记录数 %1").arg(qsp->recordCount()));
    // Copying moved the cursor to the last record, so it is put back on the first before row 0 is
    // selected.
    if (qsp->recordCount() > 0) {
        qsp->first();
        DBGridEh2->selectRow(0);
    }
    // Called again so the fields match the result even when no row change is signalled, as with an
    // empty result, where both are cleared.
    DataSource1DataChange();
}

void Tspxzfom::Tv1Click()
{
    QTreeWidgetItem *item = Tv1->currentItem();
    if (!item)
        return;
    // Counts ancestors: 0 for a large class, 1 for a middle one, 2 for a small one. For example, a
    // small class under a middle class under a large one has two parents, so depth is 2.
    int depth = 0;
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++depth;
    Label2->setText(item->text(0));
    const DishPicker::Selection s = DishPicker::dishesOfClass(depth, item->text(0));
    RunRule([&] { openDishes(s.sql, s.values); });
}

void Tspxzfom::bcxClick()
{
    const DishPicker::Selection s = DishPicker::searchDishes(edtcx->text());
    RunRule([&] { openDishes(s.sql, s.values); });
    // The text is selected so the next typing replaces the last search.
    edtcx->setFocus();
    edtcx->selectAll();
}

void Tspxzfom::DataSource1DataChange()
{
    if (!qsp->isActive() || qsp->isEmpty()) {
        Edsl->clear();
        Edjg->clear();
        return;
    }
    // Quantity is always 1, and price is the record's Price as text; for example, 12.5 becomes
    // "12.5".
    Edsl->setText(QStringLiteral("1"));
    Edjg->setText(QString::number(qsp->asFloat(QStringLiteral("Price"))));
}

void Tspxzfom::bxzClick()
{
    if (!qsp->isActive() || qsp->isEmpty())
        return;
    if (Edsl->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("请输入数量！"), pickerCaption);
        return;
    }
    if (Edjg->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("请输入价格！"), pickerCaption);
        return;
    }
    // Only the sold-out list's tag is served; with any other tag the click does nothing and the
    // dialog stays open.
    if (GstrDishPickerCaller != QLatin1String("gqsp"))
        return;
    const SoldOut::Dish dish {
        qsp->asString(QStringLiteral("ProductNo")), qsp->asString(QStringLiteral("ProductName")),
        qsp->asString(QStringLiteral("Mnemonic")), qsp->asString(QStringLiteral("Unit"))};
    // A non-empty text from addDish is a refusal: it is shown and the dialog stays open for
    // another pick.
    const bool ran = RunRule([&] {
        const QString refusal = SoldOut::addDish(Database::main(), dish);
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, pickerCaption);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    // Set only after the dish was added, so the list form reloads only then.
    FboolDishAdded = true;
    accept();
}

void Tspxzfom::bgbClick()
{
    reject();
}
