#pragma once

#include <QDialog>
#include <QPointer>

class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

/**
 * "快餐单品折扣优惠": discount, reduction, gift or list price of one open sale line (xsmx by
 * FintZjforzk), through LineAdjustments. The caller sets txtsp ("[dish number] name"), Fqkcmx
 * (its line list, reopened after a list price) and FintZjforzk, shows page 0 and calls
 * ShowModal; it reloads its lines afterwards. A refusal or a "取消" keeps the dialog open.
 */
class Tkczkyhfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tkczkyhfom(QWidget *parent = nullptr);

    QLabel *txtsp = nullptr;
    QPointer<Query> Fqkcmx;
    qint64 FintZjforzk = 0;

    QTabWidget *RzPageControl1 = nullptr;
    QLineEdit *edzk = nullptr;
    QLineEdit *edyh = nullptr;
    QPushButton *bzk = nullptr;
    QPushButton *bfh1 = nullptr;
    QPushButton *byh = nullptr;
    QPushButton *bfh2 = nullptr;
    QPushButton *bzs = nullptr;
    QPushButton *bfh3 = nullptr;
    QPushButton *suiButton13 = nullptr;
    QPushButton *suiButton14 = nullptr;
    QWidget *panlsz = nullptr;

    void FormShow();
    void bzkClick();
    void byhClick();
    void bzsClick();
    void suiButton13Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** Shows a refusal, or closes the dialog after a change. */
    void finish(const QString &refusal, QLineEdit *focus = nullptr);
};

/** The one instance, created at start-up. */
extern Tkczkyhfom *kczkyhfom;

/**
 * Opens the dialog for one line: its caption, "[number] name", page 0, the line list and key,
 * modally. Creates kczkyhfom when it is not there yet.
 */
void ShowLineAdjustment(const QString &caption, const QString &productNo,
                        const QString &productName, Query *lines, qint64 zj);
