#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/** A folder a workbook can be saved to, as the cashier sees it. */
struct ExportPlace
{
    QString caption;
    QString folder;
};

/**
 * "选择保存位置": where an export goes, chosen by finger. It lists the removable drives mounted
 * under /media (and /run/media) and the program folder, and saves under a default name with
 * the workbook's extension; the name can be changed with the on-screen keyboard.
 */
class ExportPlaceDialog : public QDialog
{
    Q_OBJECT
public:
    /** The places for the file named baseName (".xlsx" is added), the first one chosen. */
    ExportPlaceDialog(const QList<ExportPlace> &places, const QString &baseName,
                      QWidget *parent = nullptr);

    /** The removable drives among the mount points, then the program folder. */
    static QList<ExportPlace> places(const QStringList &mountPoints, const QString &programFolder);
    /** The places of this till: its mounted drives and its program folder. */
    static QList<ExportPlace> tillPlaces();
    /** The name with the workbook's extension, added when missing. */
    static QString workbookName(const QString &name);

    /** The file to write in the chosen place; empty when nothing is chosen. */
    QString filePath() const;

    void accept() override;

    QListWidget *lstPlaces = nullptr;
    QLabel *lblFileName = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QList<ExportPlace> m_places;
};
