/*
 * The list of today's sold-out dishes. Each show first drops earlier days' rows through SoldOut,
 * then copies the rows of qgqsp's query into a read-only three-column model. The query's current
 * record follows the grid's selected row. "选择菜品" opens the dish picker and reloads if a dish was
 * added. "删除" asks, removes the current row by its zj and reloads. Every close passes through
 * done, which closes the query and empties the grid. CreateSoldOutForms, FreeSoldOutForms and
 * ShowSoldOutDishes manage the two global dialogs.
 */
#include "gqspfrm.h"

#include "spxzfrm.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/soldout.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <utility>

Tgqspfom *gqspfom = nullptr;

Tgqspfom::Tgqspfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gqspfom"));
    setWindowTitle(QStringLiteral("估清菜品设置"));
    auto *grid = new QGridLayout(this);

    // The grid shows a copy of the query's rows, not the query itself. Any change to the table is
    // only seen after openList refills this model.
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位")});
    DBGridEh2 = new QTableView;
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setModel(m_model);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    DBGridEh2->verticalHeader()->setDefaultSectionSize(36);
    grid->addWidget(DBGridEh2, 0, 0, 1, 3);
    m_footer = new QLabel;
    grid->addWidget(m_footer, 1, 0, 1, 3);

    bxz = new QPushButton(QStringLiteral("选择菜品"));
    bxz->setObjectName(QStringLiteral("bxz"));
    bsc = new QPushButton(QStringLiteral("删除"));
    bsc->setObjectName(QStringLiteral("bsc"));
    bfh = new QPushButton(QStringLiteral(" 返回"));
    bfh->setObjectName(QStringLiteral("bfh"));
    int column = 0;
    for (QPushButton *b : {bxz, bsc, bfh}) {
        b->setAutoDefault(false);
        b->setMinimumSize(100, 48);
        grid->addWidget(b, 2, column++);
    }

    qgqsp = new Query(this);

    connect(bxz, &QPushButton::clicked, this, &Tgqspfom::bxzClick);
    connect(bsc, &QPushButton::clicked, this, &Tgqspfom::bscClick);
    connect(bfh, &QPushButton::clicked, this, &Tgqspfom::bfhClick);
    // Rows are appended in query order, so grid row n is query record n. Moving the selection
    // moves the query to the same record, which is where bscClick reads zj. A row past recordCount
    // is ignored.
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() < qgqsp->recordCount())
                    qgqsp->moveTo(current.row());
            });
    resize(480, 560);
}

void Tgqspfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// close(), Esc and the window's close box all reach done through reject. FormClose therefore runs
// on every way out, before the base class closes the dialog.
void Tgqspfom::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void Tgqspfom::FormShow()
{
    RunRule([&] {
        // Earlier days are dropped before the list is read, so the grid holds only today's rows.
        SoldOut::dropEarlierDays(Database::main());
        openList();
    });
}

void Tgqspfom::FormClose()
{
    qgqsp->close();
    m_model->removeRows(0, m_model->rowCount());
    m_footer->clear();
}

void Tgqspfom::openList()
{
    qgqsp->setSql(SoldOut::todaysListSql(), SoldOut::todaysListValues());
    qgqsp->open();
    // The model is emptied before it is refilled, so a reload after an add or a delete does not
    // duplicate rows.
    m_model->removeRows(0, m_model->rowCount());
    for (qgqsp->first(); !qgqsp->eof(); qgqsp->next()) {
        m_model->appendRow({new QStandardItem(qgqsp->asString(QStringLiteral("ProductNo"))),
                            new QStandardItem(qgqsp->asString(QStringLiteral("ProductName"))),
                            new QStandardItem(qgqsp->asString(QStringLiteral("Unit")))});
    }
    m_footer->setText(footerText());
    // After a reload the query and the selection both stand on the first row. An empty list leaves
    // nothing selected, and "删除" then does nothing.
    if (!qgqsp->isEmpty()) {
        qgqsp->first();
        DBGridEh2->selectRow(0);
    }
}

QString Tgqspfom::footerText() const
{
    // A closed query shows a count of 0 rather than reading a count it does not have.
    return QStringLiteral("记录数 %1").arg(qgqsp->isActive() ? qgqsp->recordCount() : 0);
}

void Tgqspfom::bxzClick()
{
    // The picker is shown with the caller marked "gqsp". The list is reloaded only when the picker
    // reports that a dish was added.
    GstrDishPickerCaller = QStringLiteral("gqsp");
    CreateSoldOutForms();
    ShowModal(spxzfom);
    if (!spxzfom->FboolDishAdded)
        return;
    RunRule([&] { openList(); });
}

void Tgqspfom::bscClick()
{
    if (!qgqsp->isActive() || qgqsp->isEmpty())
        return;
    // zj is read before the question, from the record the current grid row points to.
    const qint64 zj = qgqsp->value(QStringLiteral("zj")).toLongLong();
    if (!AskYesNo(SoldOut::removeQuestion))
        return;
    RunRule([&] {
        SoldOut::removeRow(Database::main(), zj);
        openList();
    });
}

void Tgqspfom::bfhClick()
{
    close();
}

void CreateSoldOutForms()
{
    if (!gqspfom)
        gqspfom = new Tgqspfom;
    if (!spxzfom)
        spxzfom = new Tspxzfom;
}

void FreeSoldOutForms()
{
    // std::exchange sets each global to null as it is deleted. A later CreateSoldOutForms then
    // builds new dialogs instead of using freed ones.
    delete std::exchange(spxzfom, nullptr);
    delete std::exchange(gqspfom, nullptr);
}

void ShowSoldOutDishes()
{
    CreateSoldOutForms();
    ShowModal(gqspfom);
}
