#pragma once

#include <platform/report/reportdata.h>

#include <QWidget>

class QComboBox;
class QPushButton;

/**
 * Picks what a text prints: a data set and one of its fields, or a report variable, and
 * hands it on as an expression ("[frxDBmx.ProductName]", "[bbgs]") through picked().
 */
class FieldPicker : public QWidget
{
    Q_OBJECT
public:
    explicit FieldPicker(QWidget *parent = nullptr);

    QComboBox *cbSource = nullptr; // the data sets, then "变量"
    QComboBox *cbItem = nullptr; // the fields of the set, or the variables
    QPushButton *binsert = nullptr; // "插入"

    /** The data sets with the fields the sample has of them, and the report's variables. */
    void setCatalogue(const ReportData &sample, const QStringList &dataSets,
                      const QStringList &variables);
    /** Shows the fields of a data set (case ignored); false when it is not in the list. */
    bool selectSource(const QString &dataSet);
    /** The expression of the current choice; empty when there is none. */
    QString expression() const;

signals:
    void picked(const QString &expression);

private:
    void fillItems();

    ReportData m_sample;
    QStringList m_variables;
    int m_variablesIndex = -1;
};
