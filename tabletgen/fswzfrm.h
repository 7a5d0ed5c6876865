#pragma once

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

/**
 * "选择发送到平板的位置": the operator picks the tablet's folder in the tree and sends the
 * program's cashml folder there.
 */
class Tfswzfom : public QDialog
{
    Q_OBJECT
public:
    /** sourceCashml: the program's own cashml folder. */
    explicit Tfswzfom(const QString &sourceCashml, QWidget *parent = nullptr);

    void FormShow();
    void shell1Change();
    void bbcClick();
    void bfhClick();

    /** Selects a folder in the tree, as a click would. */
    void selectFolder(const QString &path);

    QTreeView *shell = nullptr;
    QLineEdit *edlj = nullptr;
    QPushButton *bbc = nullptr;
    QPushButton *bfh = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_source;
    QFileSystemModel *m_model = nullptr;
};
