#include "wnAccountDetails.h"

#include "billnumbers.h"
#include "billscreen.h"
#include "lineservices.h"
#include "salelines.h"
#include "sendorder.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/showmodal.h>
#include <frontdesk/main/mainfrm.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

template<typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

void fillList(QListWidget *list, Query *q, const QString &nameField, const QString &keyField)
{
    list->clear();
    for (q->first(); !q->eof(); q->next()) {
        auto *item = new QListWidgetItem(q->asString(nameField), list);
        item->setData(Qt::UserRole, q->asString(keyField));
    }
}

} // namespace

TfrmAccountDetails::TfrmAccountDetails(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAccountDetails"));
    setWindowTitle(BillScreenText::title);
    qryXsmx = new Query(this);
    qsp = new Query(this);
    qtc = new Query(this);
    qdl = new Query(this);
    m_lines = new QStandardItemModel(this);

    auto *grid = new QGridLayout(this);
    Label1 = named(new QLabel(this), "Label1");
    lblGuestNumber = named(new QLabel(this), "lblGuestNumber");
    LabelOddNumbers = named(new QLabel(this), "LabelOddNumbers");
    lblCurDateWater = named(new QLabel(this), "lblCurDateWater");
    bja = button(this, "bja", QStringLiteral("加人数"));
    bjn = button(this, "bjn", QStringLiteral("减人数"));
    dbgrdhDishes = named(new QTableView(this), "dbgrdhDishes");
    dbgrdhDishes->setModel(m_lines);
    dbgrdhDishes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrdhDishes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrdhDishes->verticalHeader()->setDefaultSectionSize(25);
    lblDishesNum = named(new QLabel(this), "lblDishesNum");
    lblMoney = named(new QLabel(this), "lblMoney");
    lblPaidIn = named(new QLabel(this), "lblPaidIn");
    lblYHMoney = named(new QLabel(this), "lblYHMoney");
    cbbServiceMark = named(new QComboBox(this), "cbbServiceMark");
    edtProductNo = named(new QLineEdit(this), "edtProductNo");
    btnSearchDishes = button(this, "btnSearchDishes", QStringLiteral("快速查询"));
    sljia = button(this, "sljia", QStringLiteral("数量+"));
    sljian = button(this, "sljian", QStringLiteral("数量-"));
    bbf = button(this, "bbf", QStringLiteral("半份"));
    bxgscbz = button(this, "bxgscbz", QStringLiteral("修改上菜标志"));
    suiButton53 = button(this, "suiButton53", QStringLiteral("清除口味"));
    suiButton28 = button(this, "suiButton28", QStringLiteral("下单"));
    btnCheckOutok = button(this, "btnCheckOutok", QStringLiteral("结账"));
    edtcx = named(new QLineEdit(this), "edtcx");
    edtcx->setPlaceholderText(QStringLiteral("输入菜品编号或名称首字母查找"));
    btc = button(this, "btc", BillScreenText::showSetMeals);
    suiButton1 = button(this, "suiButton1", QStringLiteral("返回"));
    grddl = named(new QListWidget(this), "grddl");
    grdsp = named(new QListWidget(this), "grdsp");
    grdtc = named(new QListWidget(this), "grdtc");
    for (QListWidget *l : {grdsp, grdtc}) {
        l->setViewMode(QListView::IconMode);
        l->setGridSize(QSize(90, 80));
        l->setResizeMode(QListView::Adjust);
    }
    grdtc->hide();
    combsc = named(new QComboBox(this), "combsc");
    Edsl = named(new QLineEdit(QStringLiteral("1"), this), "Edsl");
    bxz = button(this, "bxz", QStringLiteral("选  择"));
    bxz->hide();
    for (QComboBox *c : {combsc, cbbServiceMark})
        c->addItems({BillScreenText::normalMark, BillScreenText::holdMark});

    int row = 0;
    grid->addWidget(Label1, row, 0);
    grid->addWidget(LabelOddNumbers, row, 1);
    grid->addWidget(lblCurDateWater, row, 2);
    grid->addWidget(lblGuestNumber, row, 3);
    grid->addWidget(bja, row, 4);
    grid->addWidget(bjn, row, 5);
    grid->addWidget(edtcx, row, 6);
    grid->addWidget(btc, row, 7);
    grid->addWidget(suiButton1, row, 8);
    ++row;
    grid->addWidget(dbgrdhDishes, row, 0, 1, 6);
    grid->addWidget(grddl, row, 6);
    grid->addWidget(grdsp, row, 7, 1, 2);
    grid->addWidget(grdtc, row, 7, 1, 2);
    ++row;
    int col = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{cbbServiceMark, edtProductNo,
                                                       btnSearchDishes, sljia, sljian, bbf,
                                                       bxgscbz, suiButton53})
        grid->addWidget(w, row, col++);
    ++row;
    col = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{lblDishesNum, lblMoney, lblPaidIn,
                                                       lblYHMoney, suiButton28, btnCheckOutok,
                                                       combsc, Edsl, bxz})
        grid->addWidget(w, row, col++);

    connect(bxz, &QPushButton::clicked, this, &TfrmAccountDetails::bxzClick);
    connect(grdsp, &QListWidget::itemClicked, this, [this] {
        if (GintGzzOrderMode == 0)
            bxzClick();
    });
    connect(grdtc, &QListWidget::itemClicked, this, [this] {
        if (GintGzzOrderMode == 0)
            bxzClick();
    });
    connect(grddl, &QListWidget::itemClicked, this, &TfrmAccountDetails::grddlClick);
    connect(Edsl, &QLineEdit::returnPressed, this, &TfrmAccountDetails::bxzClick);
    connect(btnSearchDishes, &QPushButton::clicked, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    connect(edtProductNo, &QLineEdit::returnPressed, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    connect(edtcx, &QLineEdit::textEdited, this, &TfrmAccountDetails::bcxClick);
    connect(btc, &QPushButton::clicked, this, &TfrmAccountDetails::btcClick);
    connect(bja, &QPushButton::clicked, this, &TfrmAccountDetails::bjaClick);
    connect(bjn, &QPushButton::clicked, this, &TfrmAccountDetails::bjnClick);
    connect(suiButton28, &QPushButton::clicked, this, &TfrmAccountDetails::btnPlaceOrderClick);
    connect(sljia, &QPushButton::clicked, this, &TfrmAccountDetails::sljiaClick);
    connect(sljian, &QPushButton::clicked, this, &TfrmAccountDetails::sljianClick);
    connect(bbf, &QPushButton::clicked, this, &TfrmAccountDetails::bbfClick);
    connect(bxgscbz, &QPushButton::clicked, this, &TfrmAccountDetails::bxgscbzClick);
    connect(suiButton53, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton53Click);
    connect(btnCheckOutok, &QPushButton::clicked, this,
            &TfrmAccountDetails::btnCheckOutokClick);
    connect(suiButton1, &QPushButton::clicked, this, &QDialog::close);
}

TfrmAccountDetails::~TfrmAccountDetails() = default;

QString TfrmAccountDetails::bill() const
{
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strOddNumbers.trimmed() : QString();
}

QString TfrmAccountDetails::desk() const
{
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strSerialNumber : QString();
}

void TfrmAccountDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAccountDetails::FormShow()
{
    if (!FLstvDataAccDetFrm)
        return;
    FboolCheckChange = true;
    GintKeyTargetHandle = nullptr;
    GstrDishPickerCaller = QStringLiteral("dc");
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    TLstvData &d = *FLstvDataAccDetFrm;
    Label1->setText(d.strSerialNumber + QLatin1Char('|') + d.strDeskName);
    lblGuestNumber->setText(QString::number(d.intGuestNumber));
    LabelOddNumbers->setText(d.strOddNumbers);
    GstrBillServicerNo = d.strServicerNo;
    GstrBillServicerName = d.strServicerName;
    GintBillGuestNumber = d.intGuestNumber;
    GstrBillGuestInfo = d.strGuestInfo;
    try {
        Database db = Database::main();
        GintOrderTimes = FintOrderTimes = BillOrdering::nextOrderTimes(db, bill());
        GstrOrderTime = FstrOrderTime
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        FstrBz9 = PreviewDailySerial(db, bill());
        lblCurDateWater->setText(FstrBz9);
        refreshQryXsmx();
        showPanels();
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    FintShowTime = QDateTime::currentSecsSinceEpoch();
}

void TfrmAccountDetails::showPanels()
{
    const PanelSelection classes = BillOrdering::classes();
    qdl->setSql(classes.sql, classes.values);
    qdl->open();
    fillList(grddl, qdl, QStringLiteral("LargeClass"), QStringLiteral("LargeClass"));
    const PanelSelection dishes = BillOrdering::dishesOfClass(QString());
    qsp->setSql(dishes.sql, dishes.values);
    qsp->open();
    fillList(grdsp, qsp, QStringLiteral("ProductName"), QStringLiteral("ProductNo"));
    const PanelSelection sets = BillOrdering::setMeals();
    qtc->setSql(sets.sql, sets.values);
    qtc->open();
    fillList(grdtc, qtc, QStringLiteral("PackageName"), QStringLiteral("PackageNo"));
}

void TfrmAccountDetails::refreshQryXsmx()
{
    const PanelSelection lines = BillOrdering::billLines(desk(), bill());
    FstrSqlRefreshXSMx = lines.sql;
    qryXsmx->setSql(lines.sql, lines.values);
    try {
        qryXsmx->open();
    } catch (const StorageError &) {
        qryXsmx->close();
    }
    FintZj = qryXsmx->isActive() ? qryXsmx->recordCount() : 0;
    showLines();
    RefreshMoneyAndPaidIn();
}

void TfrmAccountDetails::refreshQryXsmxOnetimes()
{
    refreshQryXsmx();
    if (FintZj > 0)
        dbgrdhDishes->selectRow(FintZj - 1);
}

void TfrmAccountDetails::showLines()
{
    static const QStringList captions = {
        QStringLiteral("全选"), QStringLiteral("品名"), QStringLiteral("状态"),
        QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("实收"),
        QStringLiteral("口味"), QStringLiteral("金额"), QStringLiteral("单位"),
        QStringLiteral("上菜标志")};
    m_lines->clear();
    m_lines->setHorizontalHeaderLabels(captions);
    if (!qryXsmx->isActive())
        return;
    for (qryXsmx->first(); !qryXsmx->eof(); qryXsmx->next()) {
        const auto text = [this](const char *f) { return qryXsmx->asString(QLatin1String(f)); };
        QList<QStandardItem *> row;
        row << new QStandardItem(text("IsSelected") == QLatin1String("1") ? "✓" : "")
            << new QStandardItem(text("ProductName"))
            << new QStandardItem(qryXsmx->asInteger(QStringLiteral("IsOrder")) == 1
                                     ? QStringLiteral("下单")
                                     : QStringLiteral("未下单"))
            << new QStandardItem(MoneyText(qryXsmx->asFloat(QStringLiteral("Number"))))
            << new QStandardItem(MoneyText(qryXsmx->asFloat(QStringLiteral("Price"))))
            << new QStandardItem(MoneyText(qryXsmx->asFloat(QStringLiteral("PaidIn"))))
            << new QStandardItem(text("Flavor").isEmpty() ? QStringLiteral("点击添加口味")
                                                          : text("Flavor"))
            << new QStandardItem(MoneyText(qryXsmx->asFloat(QStringLiteral("Money"))))
            << new QStandardItem(text("Unit")) << new QStandardItem(text("ServiceMark"));
        row.first()->setData(qryXsmx->value(QStringLiteral("zj")), Qt::UserRole);
        QColor colour;
        if (qryXsmx->asFloat(QStringLiteral("bf1")) > 0)
            colour = Qt::red;
        else if (qryXsmx->asFloat(QStringLiteral("Number")) < 0)
            colour = Qt::darkGreen;
        if (colour.isValid())
            for (QStandardItem *item : row)
                item->setForeground(colour);
        m_lines->appendRow(row);
    }
}

void TfrmAccountDetails::RefreshMoneyAndPaidIn()
{
    try {
        const BillTotalsText t
            = FormatBillTotals(ReadBillTotals(Database::main(), bill(), desk()));
        lblMoney->setText(t.lblMoney);
        lblPaidIn->setText(t.lblPaidIn);
        lblDishesNum->setText(t.lblDishesNum);
        lblYHMoney->setText(t.lblYHMoney);
    } catch (const StorageError &) {
    }
}

qint64 TfrmAccountDetails::currentLineKey() const
{
    const QModelIndex index = dbgrdhDishes->currentIndex();
    if (!index.isValid())
        return 0;
    return m_lines->item(index.row(), 0)->data(Qt::UserRole).toLongLong();
}

void TfrmAccountDetails::bxzClick()
{
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    request.quantityText = Edsl->text();
    request.serviceMark = combsc->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    try {
        OrderOutcome out;
        if (m_setMealsShown) {
            QListWidgetItem *item = grdtc->currentItem();
            if (!item) {
                ShowInfo(BillScreenText::noSuchSetMeal);
                edtcx->selectAll();
                return;
            }
            out = BillOrdering::orderSetMeal(Database::main(), request,
                                             item->data(Qt::UserRole).toString());
        } else {
            QListWidgetItem *item = grdsp->currentItem();
            if (!item) {
                edtcx->selectAll();
                return;
            }
            out = BillOrdering::orderDish(Database::main(), request,
                                          item->data(Qt::UserRole).toString());
        }
        if (!out.ok()) {
            ShowInfo(out.refusal);
            if (out.refusal == BillScreenText::noQuantity)
                Edsl->setFocus();
            return;
        }
        lblCurDateWater->setText(out.serial);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    Edsl->setText(QStringLiteral("1"));
    edtcx->selectAll();
    edtcx->setFocus();
    GintKeyTargetHandle = edtcx;
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btnSearchDishesClick()
{
    if (edtProductNo->text().trimmed().isEmpty())
        return;
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    request.quantityText = QStringLiteral("1");
    request.serviceMark = cbbServiceMark->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    try {
        const OrderOutcome out
            = BillOrdering::addByCode(Database::main(), request, edtProductNo->text());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    edtProductNo->clear();
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btcClick()
{
    m_setMealsShown = !m_setMealsShown;
    grdtc->setVisible(m_setMealsShown);
    grdsp->setVisible(!m_setMealsShown);
    grddl->setVisible(!m_setMealsShown);
    btc->setText(m_setMealsShown ? BillScreenText::hideSetMeals : BillScreenText::showSetMeals);
}

void TfrmAccountDetails::bcxClick()
{
    const PanelSelection s = m_setMealsShown ? BillOrdering::searchSetMeals(edtcx->text())
                                             : BillOrdering::searchDishes(edtcx->text());
    Query *q = m_setMealsShown ? qtc : qsp;
    try {
        q->setSql(s.sql, s.values);
        q->open();
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    if (m_setMealsShown)
        fillList(grdtc, qtc, QStringLiteral("PackageName"), QStringLiteral("PackageNo"));
    else
        fillList(grdsp, qsp, QStringLiteral("ProductName"), QStringLiteral("ProductNo"));
}

void TfrmAccountDetails::grddlClick()
{
    QListWidgetItem *item = grddl->currentItem();
    if (!item)
        return;
    const PanelSelection s = BillOrdering::dishesOfClass(item->text());
    qsp->setSql(s.sql, s.values);
    qsp->open();
    fillList(grdsp, qsp, QStringLiteral("ProductName"), QStringLiteral("ProductNo"));
    edtcx->selectAll();
    edtcx->setFocus();
}

void TfrmAccountDetails::bjaClick()
{
    if (!FLstvDataAccDetFrm)
        return;
    try {
        const int n = BillOrdering::changeGuestCount(Database::main(), *FLstvDataAccDetFrm,
                                                     1);
        if (n > 0) {
            lblGuestNumber->setText(QString::number(n));
            if (FfrmMain && FfrmMain->lblGuestNum)
                FfrmMain->lblGuestNum->setText(QString::number(n));
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::bjnClick()
{
    if (!FLstvDataAccDetFrm)
        return;
    try {
        const int n = BillOrdering::changeGuestCount(Database::main(), *FLstvDataAccDetFrm, -1);
        if (n > 0) {
            lblGuestNumber->setText(QString::number(n));
            if (FfrmMain && FfrmMain->lblGuestNum)
                FfrmMain->lblGuestNum->setText(QString::number(n));
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::btnPlaceOrderClick()
{
    try {
        SendOrder::send(bill(), desk());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::afterLineService(const LineServiceOutcome &outcome, qint64 zj)
{
    if (!outcome.ok())
        ShowInfo(outcome.refusal);
    refreshQryXsmx();
    for (int r = 0; r < m_lines->rowCount(); ++r)
        if (m_lines->item(r, 0)->data(Qt::UserRole).toLongLong() == zj)
            dbgrdhDishes->selectRow(r);
}

void TfrmAccountDetails::sljiaClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        afterLineService(LineServices::plusOne(Database::main(), bill(), zj), zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::sljianClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        const LineServiceOutcome out = LineServices::minusOne(
            Database::main(), bill(), zj, GrecSystemInfo.intRetreat != 0);
        // The return itself goes through the return button and its dialog.
        if (!out.question.isEmpty()) {
            AskYesNo(out.question);
            return;
        }
        afterLineService(out, zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::bbfClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        afterLineService(LineServices::halfPortion(Database::main(), bill(), zj), zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::bxgscbzClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        afterLineService(LineServices::setServiceMark(Database::main(), zj,
                                                      cbbServiceMark->currentText()),
                         zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::suiButton53Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        afterLineService(LineServices::clearFlavours(Database::main(), zj), zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::N12Click()
{
    try {
        const LineServiceOutcome out = LineServices::rushBill(Database::main(), bill());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::N16Click()
{
    try {
        const LineServiceOutcome out = LineServices::releaseBill(Database::main(), bill());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::btnCheckOutokClick()
{
    try {
        Database db = Database::main();
        if (BillOrdering::openLineCount(db, bill()) == 0)
            return;
        if (GintSkyIsAllowed == 0) {
            ShowInfo(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName
                     + BillScreenText::noCheckoutRight);
            return;
        }
        if (BillOrdering::unsentLineCount(db, bill(), desk()) > 0) {
            if (!AskYesNo(BillScreenText::unsentLinesQuestion))
                return;
            SendOrder::send(bill(), desk());
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    refreshQryXsmxOnetimes();
    auto &checkout = accountDetailsCheckout();
    if (checkout && checkout(*this)) {
        FboolIsCheckout = true;
        accept();
    }
}

bool TfrmAccountDetails::FormCloseQuery()
{
    try {
        Database db = Database::main();
        if (BillOrdering::unsentLineCount(db, bill()) > 0 && !GboolDirectCheckout
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        // Payments entered but not settled go with the screen.
        db.exec(QStringLiteral("delete from fkd where Checkout=0 and OddNumbers=?"), {bill()});
        if (BillOrdering::openLineCount(db, bill()) > 0)
            db.exec(QStringLiteral("update zzgl set Flag=1, Status=? where SerialNumber=? and "
                                   "Flag=4"),
                    {QStringLiteral("占用"), desk()});
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    return true;
}

void TfrmAccountDetails::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

std::function<bool(TfrmAccountDetails &)> &accountDetailsCheckout()
{
    static std::function<bool(TfrmAccountDetails &)> entry;
    return entry;
}

void ShowAccountDetails(Tfrmmain &main, TLstvData *desk)
{
    TfrmAccountDetails form;
    form.FLstvDataAccDetFrm = desk;
    form.FfrmMain = &main;
    ShowModal(&form);
}
