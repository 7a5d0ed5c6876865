/*
 * Builds and fills the choice panels an ordering screen shares: a stacked widget whose page 0 puts
 * a column of dish-class tiles beside the dish tiles, and whose page 1 holds the set-meal tiles.
 * Data goes from a BillOrdering PanelSelection into one of the queries qdl, qsp or qtc, then from
 * the opened query into a TileGrid through fillClassTiles or fillChoiceTiles. m_setMealsShown
 * decides which page, query and grid the search, paging and cursor keys act on, and toggleSetMeals
 * keeps it in step with the page index. The queries and btc and bxz are used unchecked, so a
 * screen sets them before loading, searching, toggling or touching. choiceCursorMoved is the
 * screen's hook after a search or cursor move.
 */
#include "orderingscreen.h"

#include "tilegrid.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/rulecall.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/db/query.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

void fillClassTiles(TileGrid *grid, Query *q)
{
    // Each row's LargeClass is both the tile's text and its value; the loop starts at first() and
    // leaves the query at its end.
    QVector<TileGrid::Tile> tiles;
    for (q->first(); !q->eof(); q->next()) {
        const QString c = q->asString(QStringLiteral("LargeClass"));
        tiles.append({c, c});
    }
    grid->setTiles(tiles);
}

/** Name over number and price, and the English name under them where one is asked for. */
void fillChoiceTiles(TileGrid *grid, Query *q, const char *name, const char *number,
                     const char *price, const char *englishName = nullptr)
{
    // For name N and number 12, a tile reads N, a line break, then 12, two spaces, MoneyText of
    // the price and 元; the tile's value is the number alone.
    QVector<TileGrid::Tile> tiles;
    for (q->first(); !q->eof(); q->next()) {
        const QString no = q->asString(QLatin1String(number));
        QString text = q->asString(QLatin1String(name)) + QLatin1Char('\n') + no
            + QStringLiteral("  ") + MoneyText(q->asMoney(QLatin1String(price)))
            + QStringLiteral("元");
        // The English line is added only when a field name is given and that row's value is not
        // empty.
        const QString english = englishName ? q->asString(QLatin1String(englishName)) : QString();
        if (!english.isEmpty())
            text += QLatin1Char('\n') + english;
        tiles.append({text, no});
    }
    grid->setTiles(tiles);
}

} // namespace

OrderingScreen::OrderingScreen(const Panels &panels, QWidget *parent)
    : QDialog(parent)
    , m_panels(panels)
{ }

OrderingScreen::~OrderingScreen() = default;

QStackedWidget *OrderingScreen::buildChoices(QWidget *parent, const TileSizes &sizes)
{
    // Page order is fixed, index 0 for dishes and index 1 for set meals, and toggleSetMeals
    // depends on it.
    m_choices = named(new QStackedWidget(parent), "pnlChoices");
    auto *dishPage = new QWidget(m_choices);
    m_classPanel = new QWidget(dishPage);
    // The class grid is one column of sizes.classRows tiles; the arrow buttons above and below it
    // page it.
    grddl = named(new TileGrid(1, sizes.classRows, sizes.classTile, m_classPanel), "grddl");
    btnClassUp = touchButton("btnClassUp", QStringLiteral("▲"), m_classPanel);
    btnClassDown = touchButton("btnClassDown", QStringLiteral("▼"), m_classPanel);
    auto *classes = new QVBoxLayout(m_classPanel);
    classes->setContentsMargins(0, 0, 0, 0);
    classes->addWidget(btnClassUp);
    classes->addWidget(grddl, 1);
    classes->addWidget(btnClassDown);
    grdsp = named(new TileGrid(sizes.choiceColumns, sizes.choiceRows, sizes.choiceTile, dishPage),
                  "grdsp");
    auto *dishes = new QHBoxLayout(dishPage);
    dishes->setContentsMargins(0, 0, 0, 0);
    dishes->addWidget(m_classPanel);
    dishes->addWidget(grdsp, 1);
    auto *setMealPage = new QWidget(m_choices);
    grdtc
        = named(new TileGrid(sizes.choiceColumns, sizes.choiceRows, sizes.choiceTile, setMealPage),
                "grdtc");
    auto *setMeals = new QVBoxLayout(setMealPage);
    setMeals->setContentsMargins(0, 0, 0, 0);
    setMeals->addWidget(grdtc);
    m_choices->addWidget(dishPage);
    m_choices->addWidget(setMealPage);
    // grddl is looked up at the touch: a screen may lay its grids out anew.
    connect(btnClassUp, &QPushButton::clicked, this, [this] { grddl->pageUp(); });
    connect(btnClassDown, &QPushButton::clicked, this, [this] { grddl->pageDown(); });
    return m_choices;
}

QLineEdit *OrderingScreen::buildSearchBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setPlaceholderText(QStringLiteral("输入菜品编号或名称首字母查找"));
    box->setMinimumHeight(touchHeight);
    return box;
}

void OrderingScreen::loadClasses()
{
    const PanelSelection classes = BillOrdering::classes();
    // The query runs with the selection's SQL and bound values, then the tiles are rebuilt from
    // its rows.
    qdl->setSql(classes.sql, classes.values);
    qdl->open();
    fillClassTiles(grddl, qdl);
}

void OrderingScreen::loadDishesAndSetMeals()
{
    const PanelSelection dishes = BillOrdering::dishesOfClass(QString());
    qsp->setSql(dishes.sql, dishes.values);
    qsp->open();
    fillDishes();
    const PanelSelection sets = BillOrdering::setMeals();
    qtc->setSql(sets.sql, sets.values);
    qtc->open();
    fillSetMeals();
}

void OrderingScreen::fillDishes()
{
    fillChoiceTiles(grdsp, qsp, "ProductName", "ProductNo", "Price",
                    m_panels.englishNames ? "Ename" : nullptr);
}

void OrderingScreen::fillSetMeals()
{
    fillChoiceTiles(grdtc, qtc, "PackageName", "PackageNo", "PackagePrice");
}

void OrderingScreen::searchChoices(const QString &text)
{
    // The selection and the query follow the page shown; GstrMachineNo is passed only when this
    // screen limits the dish search to its till, otherwise an empty string.
    const PanelSelection s = m_setMealsShown
        ? BillOrdering::searchSetMeals(text, m_panels.setMealsByMnemonic)
        : BillOrdering::searchDishes(text, m_panels.dishesOfThisTill ? GstrMachineNo : QString());
    // When the selection cannot be opened, the tiles stay as they were and choiceCursorMoved is
    // not called.
    if (!OpenSelection(m_setMealsShown ? *qtc : *qsp, s))
        return;
    if (m_setMealsShown)
        fillSetMeals();
    else
        fillDishes();
    choiceCursorMoved();
}

void OrderingScreen::toggleSetMeals()
{
    // Only the page and btc's caption change; neither query is reopened, so each page keeps its
    // last search.
    m_setMealsShown = !m_setMealsShown;
    m_choices->setCurrentIndex(m_setMealsShown ? 1 : 0);
    btc->setText(m_setMealsShown ? BillScreenText::hideSetMeals : BillScreenText::showSetMeals);
}

TileGrid *OrderingScreen::shownChoices() const
{
    return m_setMealsShown ? grdtc : grdsp;
}

void OrderingScreen::pageChoicesUp()
{
    shownChoices()->pageUp();
}

void OrderingScreen::pageChoicesDown()
{
    shownChoices()->pageDown();
}

bool OrderingScreen::moveChoiceCursor(int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    TileGrid *grid = shownChoices();
    // With no current tile (current() below 0) nothing moves, yet choiceCursorMoved still runs and
    // the key counts as handled.
    if (grid->current() >= 0)
        grid->setCurrent(grid->current() + (key == Qt::Key_Up ? -1 : 1));
    choiceCursorMoved();
    return true;
}

void OrderingScreen::choiceTouched()
{
    choiceCursorMoved();
    // In order mode 0 a single touch orders at once by clicking bxz; in any other mode the touch
    // only moves the cursor.
    if (GintGzzOrderMode == 0)
        bxz->click();
}

bool OrderingScreen::mayCheckOut(Database &db, const QString &bill)
{
    QString refusal;
    if (BillOrdering::mayCheckOut(db, bill, &refusal))
        return true;
    // A refusal without text makes the check fail silently.
    if (!refusal.isEmpty())
        ShowInfo(refusal);
    return false;
}
