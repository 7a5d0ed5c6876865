#pragma once

#include <QDialog>
#include <QPointer>

class NumberKeypad;
class Query;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "单品转台": the bill screen's current line moves to the open bill of the desk typed in Edxth
 * (LineMove). The caller fills the captions txtzz (desk "|" name), txtdh (bill), txtbh, txtmc,
 * txtsl, txtje (the line) and labzj (its key), empties Edxth and txtxzz, sets
 * QryXsmxOfdpztfrm and calls ShowModal: Accepted once the line moved.
 */
class Tdpztfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tdpztfom(QWidget *parent = nullptr);

    QLabel *txtzz = nullptr;
    QLabel *txtdh = nullptr;
    QLabel *labzj = nullptr; // hidden
    QLabel *txtbh = nullptr;
    QLabel *txtmc = nullptr;
    QLabel *txtsl = nullptr;
    QLabel *txtje = nullptr;
    QLineEdit *Edxth = nullptr;
    QLabel *txtxzz = nullptr;
    QPushButton *bqr = nullptr;
    QPushButton *bqx = nullptr;
    NumberKeypad *panlsz = nullptr;
    QPointer<Query> QryXsmxOfdpztfrm;

    /** Enter in Edxth: the desk of the number, whose move button is then pressed. */
    void EdxthKeyPress();
    void bqrClick();
    void bqxClick();

private:
    /** Shows a refusal and puts the cashier back into the desk number. */
    void refuse(const QString &why, bool select = true);
};

/** The one instance, created at start-up. */
extern Tdpztfom *dpztfom;
/** dpztfom, created when it is not there yet. */
Tdpztfom *LineMoveDialog();
