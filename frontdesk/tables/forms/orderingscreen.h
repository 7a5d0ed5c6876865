#pragma once

#include <QDialog>
#include <QSize>

class Database;
class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TileGrid;

/**
 * What the bill screen and the fast-food screen share as ordering screens: the panels of dish
 * classes, dishes and set meals (dl, sp, tc) over their queries, dishes or set meals shown in
 * turn, the search, a touched tile, the search box's arrow keys and the first check of "结账".
 * A screen builds the panels and its search box here, its other widgets itself, and says at
 * its making how its panels differ.
 */
class OrderingScreen : public QDialog
{
    Q_OBJECT
public:
    /** How a screen's panels differ from the bill screen's. */
    struct Panels
    {
        bool englishNames = false; // a dish tile adds the dish's English name (sp.Ename)
        bool setMealsByMnemonic = false; // the set-meal search matches the pinyin initials
        bool dishesOfThisTill = false; // the dish search offers only the dishes this till sells
    };

    explicit OrderingScreen(const Panels &panels, QWidget *parent = nullptr);
    ~OrderingScreen() override;

    Query *qsp = nullptr; // dishes
    Query *qtc = nullptr; // set meals
    Query *qdl = nullptr; // dish classes
    TileGrid *grddl = nullptr;
    TileGrid *grdsp = nullptr;
    TileGrid *grdtc = nullptr;
    QPushButton *btc = nullptr; // dishes or set meals
    QPushButton *bxz = nullptr; // orders the dish or set meal under the cursor
    QPushButton *btnClassUp = nullptr;
    QPushButton *btnClassDown = nullptr;
    QLineEdit *Edsl = nullptr; // quantity of the next order
    QPushButton *suiButton52 = nullptr; // "添加口味"
    QPushButton *tcgh = nullptr; // "套餐更换"
    QLabel *lblYHMoney = nullptr;
    bool FboolCheckChange = false;

protected:
    /** How large a screen's tiles are, and how many it shows until it lays them out anew. */
    struct TileSizes
    {
        QSize classTile;
        QSize choiceTile; // dishes and set meals
        int classRows = 1;
        int choiceColumns = 1;
        int choiceRows = 1;
    };
    /**
     * The panels, as m_choices: the class column (▲ grddl ▼, m_classPanel) beside the dishes
     * (grdsp) on page 0, the set meals (grdtc) on page 1. Each grid's parent widget holds it in
     * a layout of its own.
     */
    QStackedWidget *buildChoices(QWidget *parent, const TileSizes &sizes);
    /** The search box of the panels, a finger high. */
    static QLineEdit *buildSearchBox(const char *name, QWidget *parent);

    /** Every dish class into grddl, then every dish and set meal. */
    void loadClasses();
    void loadDishesAndSetMeals();
    void fillDishes();
    void fillSetMeals();
    /** The shown panel (dishes or set meals) narrowed to what contains the text. */
    void searchChoices(const QString &text);
    /** Dishes for set meals or back: page 0 of m_choices holds the dishes, page 1 the sets. */
    void toggleSetMeals();
    /** The grid shown: the set meals' or the dishes'. */
    TileGrid *shownChoices() const;
    void pageChoicesUp();
    void pageChoicesDown();
    /** Up and Down move the cursor among the shown tiles; true when the key is one of them. */
    bool moveChoiceCursor(int key);
    /** A dish or set-meal tile touched: picked, and ordered at once in single-touch mode. */
    void choiceTouched();
    /** The cursor of the shown tiles moved or the tiles changed. */
    virtual void choiceCursorMoved() { }

    /**
     * The check both "结账"s make first: false, with the refusal said, while the bill may not be
     * checked out.
     */
    static bool mayCheckOut(Database &db, const QString &bill);

    QStackedWidget *m_choices = nullptr;
    QWidget *m_classPanel = nullptr;
    bool m_setMealsShown = false;

private:
    Panels m_panels;
};
