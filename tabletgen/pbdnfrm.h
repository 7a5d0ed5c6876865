#pragma once

#include <platform/db/database.h>

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Tfswzfom;

/**
 * "平板电脑资料生成": writes the menu into the tablet files of the program's cashml folder
 * ("生成平板数据库") and sends them to a tablet ("发送到平板电脑").
 */
class Tpbdnfom : public QWidget
{
    Q_OBJECT
public:
    /** source: the business database; cashmlFolder: where the tablet files are written. */
    Tpbdnfom(Database source, const QString &cashmlFolder, QWidget *parent = nullptr);

    /**
     * Shows the window as the program: off the taskbar (a tool window), at its place, and the
     * program runs until this window closes, whatever other window (a message box, the folder
     * dialog) closes before it.
     */
    void showAsProgram();

    void FormShow();
    void bbcClick();
    void bfsClick();
    void btcClick();

    QLineEdit *Edggy = nullptr;
    QLabel *labsc = nullptr;
    QProgressBar *barsc = nullptr;
    QPushButton *bbc = nullptr;
    QPushButton *bfs = nullptr;
    QPushButton *btc = nullptr;
    Tfswzfom *fswzfom = nullptr;

signals:
    /** The window was closed: the program ends. */
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Database m_source;
    QString m_cashml;
};
