#pragma once

#include <platform/report/templatedesign.h>

#include <QWidget>

class QLineEdit;
class QPushButton;

/**
 * The settings of the report as a whole: paper width, characters per line, paper fed before
 * the cut, the cut, and lines per page (0 for roll paper). A value the design refuses is
 * explained and the panel shows the design again.
 */
class ReportSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ReportSettingsPanel(TemplateDesign *design, QWidget *parent = nullptr);

    QLineEdit *edPaper = nullptr; // "纸宽(毫米)"
    QLineEdit *edColumns = nullptr; // "每行字数"
    QLineEdit *edFeed = nullptr; // "切纸前走纸行数"
    QPushButton *bcut = nullptr; // "切纸"
    QLineEdit *edPageLines = nullptr; // "每页行数"

    /** Shows the design's settings. */
    void load();
    /** Applies the boxes; false (and a message) when the design refuses them. */
    bool apply();

signals:
    void edited();

private:
    TemplateDesign *m_design;
    bool m_loading = false;
};
