#pragma once

#include <frontdesk/fastfood/onlineorders.h>

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class Query;
class Twlddjcfom;
class Twlddscfom;
class Tzzddjcfom;

/**
 * "网络订单": the open online reservations, takeaway orders and self-service turns on three
 * tabs (shown by the webserv switches), each with its lines, details, search, refresh and
 * automatic refresh after ten idle seconds; "拒单" rejects the current order, "安排就餐" and
 * "下单" seat it on a desk, "安排送餐" hands a takeaway order to the delivery form.
 */
class Twlddfom : public QDialog
{
    Q_OBJECT
public:
    explicit Twlddfom(QWidget *parent = nullptr);
    ~Twlddfom() override;

    void FormShow();
    void timTimer();

    void b1Click(); // 安排就餐
    void b5Click(); // 安排送餐
    void b9Click(); // 下单

    /** One tab's widgets. */
    struct Tab
    {
        OnlineOrderKind kind;
        QWidget *page = nullptr;
        QTableWidget *orders = nullptr;
        QTableWidget *lines = nullptr;
        QFrame *panel = nullptr;
        QLineEdit *search = nullptr;
        QComboBox *combo = nullptr;
        QCheckBox *autoRefresh = nullptr;
        Query *query = nullptr;
        QDialog *converter = nullptr; // the conversion form, for the automatic refresh
        QVector<QLabel *> details;
    };

    QTabWidget *PageControl1 = nullptr;
    Tab tabs[3];
    QTimer *tim = nullptr;
    Twlddjcfom *wlddjcfom = nullptr;
    Twlddscfom *wlddscfom = nullptr;
    Tzzddjcfom *zzddjcfom = nullptr;
    int idleCount = 0;

    /** The main window's dining-room refresh, handed to the seating forms. */
    std::function<void()> FfrmmainForWldd;
    /** The fast-food screen holds an unfinished sale (refuses "安排送餐"). */
    std::function<bool()> takeAwayBusy;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildTab(int index, const char *const names[], const QString &caption);
    void refresh(int index);
    void search(int index);
    void showLines(int index);
    void showDetails(int index);
    void reject(int index);
    QString current(int index, const char *field) const;
    bool hasRow(int index) const;
};
