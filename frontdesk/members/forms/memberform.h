#pragma once

#include <frontdesk/members/memberoperations.h>
#include <frontdesk/members/memberrecord.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QBoxLayout;
class QComboBox;
class QPushButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

/** The caption of every box of the member forms: "系统信息". */
QString memberCaption();
void showMemberMessage(const QString &text);
bool askMember(const QString &question);

/**
 * Asks the print service for a card slip: the button ("bbk", "bcz", "btk") and the czjl keys
 * of the rows just written ("12" or "12,13"). Empty until the print service is installed.
 */
std::function<void(const QString &button, const QString &keys)> &memberSlipPrinter();
/** Asks for the slip when the form's "打印小票" (index 1) is chosen and keys were written. */
void printMemberSlip(const QString &button, const MemberOperationResult &result, int choice);

/**
 * A box a card reader or a finger types into: letters, digits and "." only; touched, it opens
 * the small keyboard.
 */
QLineEdit *searchBox(const char *name, QWidget *parent);

/**
 * The display-only group "会员信息" of the operation forms: 姓名 edxm, 编号 edbhxx, 性别 combxb,
 * 状态 edzt, 有效期 edyxq, 卡类 edkl, 身份证号 edsfzxx; `columns` fields a row, the last taking the
 * rest of its row.
 */
class MemberInfoGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit MemberInfoGroup(const QString &title, QWidget *parent = nullptr, int columns = 2);
    void show(const MemberRecord &member);
    void clear();

    QLineEdit *edxm;
    QLineEdit *edbhxx;
    QComboBox *combxb;
    QLineEdit *edzt;
    QLineEdit *edyxq;
    QLineEdit *edkl;
    QLineEdit *edsfzxx;
};

/**
 * The display-only panel "会员卡资料" of the query and refund forms: twelve card fields,
 * `columns` a row.
 */
class MemberCardPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit MemberCardPanel(QWidget *parent = nullptr, int columns = 2);
    void show(const MemberRecord &member);
    void clear();

    QLineEdit *edkl;
    QLineEdit *edbhxx;
    QLineEdit *edxm;
    QComboBox *combsfcz;
    QLineEdit *edye;
    QComboBox *combsfjf;
    QLineEdit *edjf;
    QComboBox *combzk;
    QLineEdit *edzkl;
    QComboBox *combsfxc;
    QLineEdit *edcs;
    QLineEdit *edjfjs;
};

/**
 * Two radio buttons that choose between two search boxes, each with its label; only the chosen
 * box and its label are shown.
 */
class MemberSearch : public QWidget
{
    Q_OBJECT
public:
    struct Mode
    {
        const char *radioName;
        QString radioCaption;
        const char *boxName;
        QString label;
        bool masked = false; // a card box: the reader types, the screen shows "*"
    };
    MemberSearch(const Mode &first, const Mode &second, QWidget *parent = nullptr);

    /** Chooses a mode (0 or 1), empties and focuses its box. */
    void choose(int mode);
    int mode() const { return m_mode; }
    QLineEdit *box() const { return m_boxes[m_mode]; }
    QLineEdit *box(int mode) const { return m_boxes[mode]; }
    QRadioButton *radio(int mode) const { return m_radios[mode]; }
    /** Empties both boxes and focuses the chosen one. */
    void reset();

signals:
    /** Enter in a box with a non-empty trimmed text. */
    void entered(int mode, const QString &text);

private:
    QRadioButton *m_radios[2];
    QLineEdit *m_boxes[2];
    QLabel *m_labels[2];
    int m_mode = 0;
};

/**
 * What every member operation form shares: its own cloud client, the member found (from the
 * lookup, never from box texts), the busy state of a cloud call and the clearing of the member
 * globals when it closes.
 */
class MemberForm : public QDialog
{
    Q_OBJECT
public:
    explicit MemberForm(QWidget *parent = nullptr);
    ~MemberForm() override;

    TTransferInfoService &client() { return m_client; }
    MemberOperations &operations() { return *m_operations; }
    /** Whether a cloud call of this form is in flight. */
    bool busy() const { return m_busy; }
    /** The window the form opens over (the member menu): its next show covers it whole. */
    void coverWindow(QWidget *window) { m_covered = window; }

    void done(int result) override;

protected:
    /**
     * Sized for its boxes, at least 800 x 600, and centred on its screen, or over the window
     * given to coverWindow() and at least its size.
     */
    void showEvent(QShowEvent *event) override;

    /**
     * Looks a member up (by card, number or ID-card number; the "New" query when personId is
     * used or the form asks for it), shows the failure box, applies the check of the use.
     * True with m_member filled when the member may be used; the failure text shown is kept
     * in m_lastRefusal.
     */
    bool lookUp(const QString &cardNo, const QString &vipNo, const QString &personId, MemberUse use,
                const QString &unreadablePrefix, bool newQuery,
                MemberRecord::Names names = MemberRecord::Names::NameAndHolder);
    /** Shows an operation's outcome; true when it is done. */
    bool report(const MemberOperationResult &result);
    /**
     * The button row of the balance forms: "指纹查询" (bzwcx), the confirming b1, "取消" b2 and
     * "退出" b3, which leaves the form.
     */
    void addBalanceButtons(QBoxLayout *layout, const QString &confirmCaption, QPushButton *&b1,
                           QPushButton *&b2, QPushButton *&b3, QPushButton *&bzwcx);

    /** Marks a cloud call in flight: the form's controls are disabled until it goes. */
    class Busy
    {
    public:
        explicit Busy(MemberForm &form);
        ~Busy();

    private:
        MemberForm &m_form;
    };

    MemberRecord m_member;
    bool m_found = false;
    QString m_lastRefusal;

private:
    void fitOnScreen();

    TTransferInfoService m_client;
    std::unique_ptr<MemberOperations> m_operations;
    bool m_busy = false;
    QPointer<QWidget> m_covered;
};
