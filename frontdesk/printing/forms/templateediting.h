#pragma once

#include <frontdesk/printing/templatesample.h>

#include <platform/db/database.h>
#include <platform/report/reportdata.h>
#include <platform/report/reporttemplate.h>
#include <platform/report/templatedesign.h>

#include <QDialog>
#include <QStringList>

class BandPropertiesPanel;
class QComboBox;
class CellPropertiesPanel;
class FieldPicker;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class ReportSettingsPanel;
class TemplatePreviewPanel;
class TemplateStructurePanel;

/**
 * Edits one template file of report/ as structure (the bands as a tree, the settings of the
 * selected item, fields and variables inserted by picking) beside its XML: editing the
 * structure rewrites the XML, an XML edit that parses rebuilds the tree. A live preview shows
 * the sample as the printer prints it. "保存" refuses a template that does not parse or whose
 * expressions are wrong; the saved file replaces the old one atomically.
 */
class TemplateEditor : public QDialog
{
    Q_OBJECT
public:
    TemplateEditor(const QString &fileName, const QByteArray &xml, const ReportData &sample,
                   QWidget *parent = nullptr);

    TemplateStructurePanel *structure = nullptr;
    ReportSettingsPanel *settings = nullptr;
    BandPropertiesPanel *bandProperties = nullptr;
    CellPropertiesPanel *properties = nullptr;
    FieldPicker *fields = nullptr;
    QTabWidget *tabs = nullptr; // "结构", "XML"
    QPlainTextEdit *xmlView = nullptr;
    TemplatePreviewPanel *preview = nullptr;
    QLabel *problems = nullptr;
    QPushButton *bsave = nullptr; // "保存"
    QPushButton *bclose = nullptr; // "关闭"

    /** Parses the XML view into the structure, shows the preview and the problems; false
     *  when it does not parse. */
    bool refresh();
    void bsaveClick();
    /** Puts a picked expression into the XML view or the selected line or cell. */
    void insertExpression(const QString &expression);
    QString fileName() const { return m_fileName; }
    const TemplateDesign &design() const { return m_design; }
    /** Closes; with changes not saved only when the manager agrees. */
    void reject() override;

private:
    void showPlace(const TemplatePlace &place);
    /** After an edit of the structure: the XML, the preview and the marks follow. */
    void structureEdited(bool labelsOnly);
    void showOutputs();

    QString m_fileName;
    ReportData m_sample;
    QStringList m_dataSets;
    TemplateDesign m_design;
    QVector<TemplateProblem> m_problems;
    QStackedWidget *m_panels = nullptr;
    QByteArray m_savedXml; // as the file holds it: closing asks when the XML differs
    bool m_writingXml = false;
};

/**
 * The print service's editing face ("编辑票样"): the sample bill eddh, the paper width edkd,
 * "打开mx" (bdk) and one "编辑…" button per template; with the debug folder also the print
 * buttons, which run the print service on eddh and edkd. Modal from the settings menu.
 */
class TemplateEditingFace : public QDialog
{
    Q_OBJECT
public:
    explicit TemplateEditingFace(QWidget *parent = nullptr);

    QLineEdit *eddh = nullptr;
    QComboBox *edkd = nullptr;
    QPushButton *bdk = nullptr;
    QList<QPushButton *> editButtons;
    QList<QPushButton *> printButtons;

    /** The template file an editing button opens at the width in edkd. */
    static QString templateFile(const QString &button, const QString &width);
    void FormShow();
    void bdkClick();
    /** Opens the editor on the button's template; false when the file is no template. */
    bool editTemplate(const QString &button);

protected:
    void showEvent(QShowEvent *event) override;

private:
    ReportData m_sample;
};

/** Shows the editing face modally ("编辑票样", and "编辑厨打" of the parameters). */
void ShowTemplateEditing();
