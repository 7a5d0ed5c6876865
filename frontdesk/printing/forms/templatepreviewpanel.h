#pragma once

#include <platform/report/preparedreport.h>

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

/** The report as the printer puts it on paper, page by page, as wide as the panel allows. */
class TemplatePreviewPanel : public QScrollArea
{
    Q_OBJECT
public:
    explicit TemplatePreviewPanel(QWidget *parent = nullptr);

    void showReport(const PreparedReport &report);
    void clear();
    bool isEmpty() const { return !m_shown; }
    const PreparedReport &prepared() const { return m_report; }
    /** The shown report as plain text, one printed line a line. */
    QString text() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintPages();

    PreparedReport m_report;
    bool m_shown = false;
    QVBoxLayout *m_pages = nullptr;
    QList<QLabel *> m_labels;
};
