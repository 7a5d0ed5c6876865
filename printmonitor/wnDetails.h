#pragma once

#include <QDialog>
#include <QString>

class Query;
class QueryTableModel;
class QPushButton;
class QTableView;

/** "详情": the waiting print tasks of one printer of this till, deleted one at a time. */
class TfrmDetails : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDetails(QWidget *parent = nullptr);
    ~TfrmDetails() override;

    QString FstrPrintName;

    void FormShow();
    void suiButton1Click();
    void btcClick();

    Query *qry = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QPushButton *suiButton1 = nullptr;
    QPushButton *btc = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QueryTableModel *m_model = nullptr;
};
