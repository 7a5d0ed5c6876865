#pragma once

#include <platform/report/templatedesign.h>

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

/**
 * The selected band: what it is for, and for a master band the data set it repeats over and
 * whether its header and footer print when the set has no rows.
 */
class BandPropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BandPropertiesPanel(TemplateDesign *design, QWidget *parent = nullptr);

    QLabel *about = nullptr;
    QComboBox *cbDataSet = nullptr; // "数据集"
    QPushButton *bshowEmpty = nullptr; // "没有数据也打印表头表尾"

    void setDataSetNames(const QStringList &names);
    /** Shows a band (a master band's part shows its band). */
    void showBand(int band);
    bool applyDataSet(const QString &name);

signals:
    void edited();

private:
    TemplateDesign *m_design;
    int m_band = -1;
};
