#pragma once

#include "preparedreport.h"

#include <QDialog>

class QLabel;
class QPushButton;

/**
 * Shows a prepared report page by page, as the printer would put it on paper. "打印" closes
 * the dialog accepted, so the caller prints; "关闭" closes it rejected.
 */
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreviewDialog(const PreparedReport &report, QWidget *parent = nullptr);

    int pageCount() const { return m_pages.size(); }

private:
    QVector<QLabel *> m_pages;
    QPushButton *m_print = nullptr;
    QPushButton *m_close = nullptr;
};
