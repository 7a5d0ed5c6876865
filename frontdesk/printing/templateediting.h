#pragma once

#include <platform/db/database.h>
#include <platform/report/reportdata.h>
#include <platform/report/reporttemplate.h>

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * The sample data the templates are edited against ("打开mx"): the bill's lines (xsmx) and
 * payments (fkd), its delivery row (sc), the shop header (sjtw) and a few rows of the member
 * and desk-operation logs, under every data-set name the templates use.
 */
ReportData TemplateSampleData(Database db, const QString &bill, const QString &machineNo);

/**
 * What is wrong in a template's expressions against the data: an expression left open, an
 * unknown function, an unknown data set or field; one text per problem, empty when none.
 */
QStringList TemplateProblems(const ReportTemplate &report, const ReportData &data);

/**
 * Edits one template file of report/: its XML beside a live preview of the sample data as the
 * printer prints it, the problems of its expressions, and fields inserted by picking. "保存"
 * refuses a template that does not parse; the saved file replaces the old one atomically.
 */
class TemplateEditor : public QDialog
{
    Q_OBJECT
public:
    TemplateEditor(const QString &fileName, const QByteArray &xml, const ReportData &sample,
                   QWidget *parent = nullptr);

    QPlainTextEdit *xmlView = nullptr;
    QPlainTextEdit *preview = nullptr;
    QLabel *problems = nullptr;
    QComboBox *fields = nullptr; // "插入字段"
    QPushButton *bsave = nullptr; // "保存"
    QPushButton *bclose = nullptr; // "关闭"

    /** Parses the XML view, shows the preview and the problems; false when it does not parse. */
    bool refresh();
    void bsaveClick();
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    ReportData m_sample;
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
    QLineEdit *edkd = nullptr;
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
