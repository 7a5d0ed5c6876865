/*
 * Builds a row of two combo boxes and an insert button. setCatalogue fills the source box with the
 * data sets and then a "变量" entry, and each change of source refills the item box through
 * fillItems. The button emits picked() with the expression of the current pair. Until setCatalogue
 * runs, both boxes are empty and nothing can be inserted.
 */
#include "fieldpicker.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

FieldPicker::FieldPicker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FieldPicker"));
    cbSource = named(new QComboBox, "cbSource");
    cbItem = named(new QComboBox, "cbItem");
    for (QComboBox *c : {cbSource, cbItem}) {
        c->setMinimumHeight(touchHeight);
        c->setMaxVisibleItems(12);
    }
    binsert = touchButton("binsert", QStringLiteral("插入"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("字段")));
    layout->addWidget(cbSource, 2);
    layout->addWidget(cbItem, 3);
    layout->addWidget(binsert);
    connect(cbSource, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FieldPicker::fillItems);
    connect(binsert, &QPushButton::clicked, this, [this] {
        const QString e = expression();
        if (!e.isEmpty())
            emit picked(e);
    });
}

void FieldPicker::setCatalogue(const ReportData &sample, const QStringList &dataSets,
                               const QStringList &variables)
{
    m_sample = sample;
    m_variables = variables;
    // Blocks currentIndexChanged so that clearing, refilling and selecting do not each call
    // fillItems; the one explicit fillItems call at the end does the refill.
    const QSignalBlocker blocker(cbSource);
    cbSource->clear();
    cbSource->addItems(dataSets);
    // The variables entry sits right after the data sets, so with two data sets its index is 2;
    // every later check compares this index, not the text.
    m_variablesIndex = cbSource->count();
    cbSource->addItem(QStringLiteral("变量"));
    cbSource->setCurrentIndex(0);
    fillItems();
}

void FieldPicker::fillItems()
{
    cbItem->clear();
    if (cbSource->currentIndex() == m_variablesIndex) {
        cbItem->addItems(m_variables);
    } else if (const ReportDataSet *set = m_sample.dataSet(cbSource->currentText())) {
        cbItem->addItems(set->fields());
    }
    binsert->setEnabled(cbItem->count() > 0);
}

bool FieldPicker::selectSource(const QString &dataSet)
{
    // MatchFixedString ignores case, so "frxdbmx" finds "frxDBmx"; the variables entry is refused
    // even when its text is asked for.
    const int index = cbSource->findText(dataSet.trimmed(), Qt::MatchFixedString);
    if (index < 0 || index == m_variablesIndex)
        return false;
    cbSource->setCurrentIndex(index);
    return true;
}

QString FieldPicker::expression() const
{
    if (cbItem->currentText().isEmpty())
        return QString();
    // A variable gives "[bbgs]"; a field gives "[frxDBmx.ProductName]".
    if (cbSource->currentIndex() == m_variablesIndex)
        return QLatin1Char('[') + cbItem->currentText() + QLatin1Char(']');
    return QLatin1Char('[') + cbSource->currentText() + QLatin1Char('.') + cbItem->currentText()
        + QLatin1Char(']');
}
