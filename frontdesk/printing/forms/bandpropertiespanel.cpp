/*
 * A side panel that describes the selected band of a template design and edits a master band's
 * data set and its show-empty flag. showBand reads the band from the design and shows the data-set
 * row and toggle only for master bands. The combo and the toggle write back through the design.
 * When the design refuses an edit, the panel shows the message and reloads the band so the
 * controls match the design again. Each accepted change emits edited.
 */
#include "bandpropertiespanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

BandPropertiesPanel::BandPropertiesPanel(TemplateDesign *design, QWidget *parent)
    : QWidget(parent)
    , m_design(design)
{
    setObjectName(QStringLiteral("BandPropertiesPanel"));
    about = namedLabel("about");
    about->setWordWrap(true);
    cbDataSet = named(new QComboBox, "cbDataSet");
    cbDataSet->setMinimumHeight(touchHeight);
    // Editable so that a name not in the list can be typed; NoInsert keeps typed names out of the
    // list, which only setDataSetNames fills.
    cbDataSet->setEditable(true);
    cbDataSet->setInsertPolicy(QComboBox::NoInsert);
    bshowEmpty = touchButton("bshowEmpty", QStringLiteral("没有数据也打印表头表尾"));
    bshowEmpty->setCheckable(true);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(about);
    form->addRow(QStringLiteral("数据集"), cbDataSet);
    form->addRow(bshowEmpty);

    // Picking an item and finishing typing both go to applyDataSet; it returns early when the
    // trimmed name equals the band's current set.
    connect(cbDataSet, &QComboBox::textActivated, this, &BandPropertiesPanel::applyDataSet);
    connect(cbDataSet->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { applyDataSet(cbDataSet->currentText()); });
    connect(bshowEmpty, &QPushButton::clicked, this, [this](bool checked) {
        QString error;
        if (!m_design->setShowEmpty(m_band, checked, &error)) {
            ShowMessageBox(error, GstrMsgCaption);
            // The click has already flipped the toggle; reloading puts it back to the design's
            // value.
            showBand(m_band);
            return;
        }
        emit edited();
    });
}

void BandPropertiesPanel::setDataSetNames(const QStringList &names)
{
    cbDataSet->clear();
    cbDataSet->addItems(names);
}

void BandPropertiesPanel::showBand(int band)
{
    m_band = band;
    // With no band, for example m_band still -1 before the first showBand, the text is cleared and
    // master is false, so both master controls are hidden.
    const TemplateBand *b = m_design->band(TemplatePlace::ofBand(band));
    const bool master = b && b->kind == TemplateBand::Kind::Master;
    if (!b)
        about->clear();
    else if (master)
        about->setText(QStringLiteral("明细区：表头打印一次，每行按数据集的每一行打印一次，"
                                      "最后打印表尾。"));
    else if (b->kind == TemplateBand::Kind::Static)
        about->setText(QStringLiteral("固定区：在它所在的位置打印一次。"));
    else if (b->kind == TemplateBand::Kind::PageHeader)
        about->setText(QStringLiteral("页眉：每页开头打印（连续纸只在开头）。"));
    else
        about->setText(QStringLiteral("页脚：每页末尾打印（连续纸只在末尾）。"));
    cbDataSet->setVisible(master);
    bshowEmpty->setVisible(master);
    // Hiding the whole row also hides its "数据集" label; hiding the combo alone would leave the
    // label showing. The toggle has no label, so setVisible is enough for it.
    if (auto *form = qobject_cast<QFormLayout *>(layout()))
        form->setRowVisible(cbDataSet, master);
    if (master) {
        // Keeps the combo's signals quiet while it is filled from the design.
        const QSignalBlocker blocker(cbDataSet);
        cbDataSet->setCurrentText(b->dataSet);
        bshowEmpty->setChecked(b->showEmpty);
    }
}

bool BandPropertiesPanel::applyDataSet(const QString &name)
{
    const TemplateBand *b = m_design->band(TemplatePlace::ofBand(m_band));
    // Returns false with no message when there is no band or the set is unchanged.
    if (!b || b->dataSet == name.trimmed())
        return false;
    QString error;
    if (!m_design->setDataSet(m_band, name, &error)) {
        ShowMessageBox(error, GstrMsgCaption);
        showBand(m_band);
        return false;
    }
    emit edited();
    return true;
}
