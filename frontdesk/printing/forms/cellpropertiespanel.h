#pragma once

#include <platform/report/templatedesign.h>

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The settings of the selected line or cell: its text, alignment, width (a cell), wrapping,
 * rule character (a rule), and the line's size, weight and printing condition. Every change
 * goes straight into the design; a refused one is explained and the panel shows the design
 * again.
 */
class CellPropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CellPropertiesPanel(TemplateDesign *design, QWidget *parent = nullptr);

    QLabel *title = nullptr;
    QLineEdit *edText = nullptr; // "文字"
    QLineEdit *edWhen = nullptr; // "打印条件"
    QPushButton *bleft = nullptr; // "靠左"
    QPushButton *bcenter = nullptr; // "居中"
    QPushButton *bright = nullptr; // "靠右"
    QComboBox *cbSize = nullptr; // "字号"
    QPushButton *bbold = nullptr; // "粗体"
    QPushButton *bwrap = nullptr; // "自动换行"
    QComboBox *cbWidth = nullptr; // "宽度": 余宽, 按内容, 固定
    QLineEdit *edWidth = nullptr; // the fixed width
    QLineEdit *edRule = nullptr; // "分隔符"
    QLabel *problems = nullptr;

    /** Shows a line or a cell of the design (any other place hides every setting). */
    void showPlace(const TemplatePlace &place);
    TemplatePlace place() const { return m_place; }
    /** Shows the problems found at the place. */
    void setProblems(const QStringList &texts);
    /**
     * Puts an expression at the cursor of the text or the condition, whichever was used
     * last; false when the place has neither.
     */
    bool insertExpression(const QString &expression);
    /** Applies the width boxes; false (and a message) when they hold no valid width. */
    bool applyWidth();

signals:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** Runs a design edit: announces it, or explains the refusal and shows the design. */
    bool apply(const std::function<bool(QString *error)> &edit);
    void setRowShown(QWidget *field, bool shown);

    TemplateDesign *m_design;
    TemplatePlace m_place;
    QFormLayout *m_form = nullptr;
    QButtonGroup *m_align = nullptr;
    QWidget *m_alignRow = nullptr;
    QWidget *m_widthRow = nullptr;
    QLineEdit *m_insertInto = nullptr;
    bool m_hasText = false; // a text line or a cell: the text box is shown
    bool m_loading = false;
};
