/*
 * Declares the member card-issue dialog, which gets its member lookup and busy handling from
 * MemberForm and splits the work over two tabs, one for a single card and one for a batch. The
 * widget pointers and handlers are public, so other code can reach them directly. The private
 * builders create each tab's widgets, and batch progress lives in the three private fields at the
 * end.
 */
#pragma once

#include "memberform.h"

#include <frontdesk/members/cardissue.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

/**
 * "会员办卡": issues one card through the cloud, or a run of consecutive member numbers to
 * cards swiped one after the other into the local cards `hy` (not for chain-wide cards).
 */
class Tqtbkfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Tqtbkfom(QWidget *parent = nullptr);

    void FormShow();
    void TabSheet1Show();
    void TabSheet2Show();
    void edbhEnter();
    void edkhEnter();
    void CheckBox1Click();
    void combklChange();
    void EdywybhEnter();
    void bbkClick();
    void ComboBox14Change();
    void CzjbkClick();
    void Edywybh2Enter();
    void bksbkClick();
    void Edit20Enter();

    QTabWidget *PageControl1;
    // Single issue
    QLineEdit *edbh;
    QLabel *labelkh;
    QLineEdit *edkh;
    QComboBox *combkl;
    QGroupBox *cardGroup;
    QComboBox *combsfcz;
    QComboBox *combzk;
    QLineEdit *edzkl;
    QComboBox *combsfjf;
    QLineEdit *edjfjs;
    QComboBox *combsfxc;
    QLineEdit *edxycs;
    QComboBox *combhyj;
    QGroupBox *baseGroup;
    QLineEdit *edxm;
    QComboBox *combxb;
    QDateEdit *dtyxq;
    QComboBox *combzt;
    QLineEdit *edsfz;
    QLineEdit *edgddh;
    QLineEdit *edyddh;
    QCheckBox *CheckBox1;
    QWidget *passwordPanel;
    QLineEdit *edmm;
    QLineEdit *edmmqr;
    QGroupBox *otherGroup;
    QLineEdit *eddz;
    QDateEdit *dtsr;
    QCheckBox *Checksrtx;
    QLineEdit *edah;
    QLineEdit *edbz;
    QLineEdit *Edycje;
    QLineEdit *Edysjf;
    QLineEdit *Edywybh;
    QLineEdit *Edywymc;
    QComboBox *Combdyxp;
    QPushButton *bbk;
    QPushButton *btc;
    // Batch issue
    QComboBox *ComboBox14;
    QLabel *batchType;
    QLineEdit *Edit18;
    QLineEdit *Edit19;
    QDateEdit *DateTimePicker3;
    QLineEdit *Edywybh2;
    QLineEdit *Edywymc2;
    QLabel *labelycje2;
    QLineEdit *edycje2;
    QLabel *labelysjf2;
    QLineEdit *edysjf2;
    QCheckBox *Czjbk;
    QWidget *pnlknm;
    QLineEdit *edqh;
    QLineEdit *edhh;
    QPushButton *bksbk;
    QPushButton *bpltc;
    QWidget *Panel3;
    QLabel *Label52;
    QLabel *Label49;
    QLineEdit *Edit20;
    QLabel *Label51;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each builder creates one tab's widgets, assigns the matching public pointers and returns the
    // finished page widget.
    QWidget *buildSingleTab();
    QWidget *buildBatchTab();
    void resetSingle();
    void endBatch(const QString &message);
    void nextSwipe();
    // Collects the single tab's current fields into one SingleCardIssue value; being const, it
    // only reads the widgets.
    SingleCardIssue singleIssue() const;

    // Being std::optional, the batch run can be absent, so the form can tell whether a batch is
    // under way without a separate flag.
    std::optional<CardIssue::BatchRun> m_run;
    // The member number is 64-bit, so long runs of consecutive numbers do not overflow; both
    // counters start at zero.
    qint64 m_number = 0;
    int m_count = 0;
};

extern Tqtbkfom *qtbkfom;
