#pragma once

#include <frontdesk/checkout/membercardpayment.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
struct TLstvData;

/** Texts on card payments left unsettled when a checkout closes. */
namespace ChargedCardText {
extern const QString question; // ours: settle now, or give the money back
extern const QString kept; // ours: a give-back that failed keeps the payment
} // namespace ChargedCardText

/**
 * Before a checkout closes without settling: the bill's card payments already taken from a card
 * (MemberBookings) are settled now through settleNow, which reports its own refusal, or given
 * back to the card. Returns whether the caller goes on closing: false when settleNow ran (it
 * closed the screen, or the screen stays open on its refusal). A give-back that fails is
 * reported and the payment kept for the next settlement or start-up. yesNoBox: ask in the
 * shared yes/no box (fast food) instead of an OK/Cancel box (dine-in).
 */
bool OfferChargedCards(TTransferInfoService &client, const QString &oddNumbers,
                       const std::function<void()> &settleNow, bool yesNoBox);

/**
 * The member page "会员消费[F2]" of both checkout screens: reads a member card, shows its data,
 * asks for its password and on "刷卡确认" adds the member payments to the bill (through
 * MemberCardPayment). The host form owns the page control; it connects the signals, calls
 * pageChanged() on every page change and tells the page its "已付".
 */
class MemberPage : public QWidget
{
    Q_OBJECT
public:
    explicit MemberPage(const CheckoutBill &bill = CheckoutBill(), QWidget *parent = nullptr);
    ~MemberPage() override;

    /** The bill the checkout settles now; empties the page. */
    void setBill(const CheckoutBill &bill);
    const CheckoutBill &bill() const { return m_rules.bill(); }
    /** The screen's "已付" (edyfje / edtyfje), read when a payment is confirmed. */
    void setPaidSource(std::function<Money()> paid);
    /** The discount page's reduction box: Backspace in an empty card box with it empty goes
     *  to page 0. */
    void setReductionEdit(QLineEdit *edit);
    /** Dine-in: the desk whose douCurDiscountYHed follows a bill left with nothing to pay. */
    void setDesk(TLstvData *desk);

    /** The host's page control changed to index (0 payments, 1 this page, 2 discounts). */
    void pageChanged(int index);

    void btskClick();
    void bskqrClick();
    void btqxClick();
    void btzwClick();
    void bqx2Click();
    /** Enter in the card box. */
    void EdskEnter();
    /** Enter in the password box. */
    void edmmEnter();

    MemberCardPayment &rules() { return m_rules; }
    /** What the last "刷卡确认" did. */
    const MemberPaymentResult &lastPayment() const { return m_lastPayment; }

    TTransferInfoService HTTPRIO1;

    QFrame *pask = nullptr;
    QLineEdit *Edsk = nullptr;
    QFrame *pamm = nullptr;
    QLineEdit *edmm = nullptr;
    QFrame *panljfdx = nullptr;
    QLineEdit *edjfdx = nullptr;
    QPushButton *btsk = nullptr;
    QPushButton *bskqr = nullptr;
    QPushButton *btqx = nullptr;
    QPushButton *bqx2 = nullptr;
    QPushButton *btzw = nullptr;

    QLineEdit *Edhybh = nullptr; // "编号"
    QLineEdit *Edhyxm = nullptr; // "姓名"
    QComboBox *Combxb = nullptr; // "性别"
    QLineEdit *Edhyye = nullptr; // "卡内余额"
    QLineEdit *Edhyjf = nullptr; // "卡内积分"
    QLineEdit *Edhyxycs = nullptr; // "限用次数"
    QLineEdit *Edhykl = nullptr; // "卡类型"
    QComboBox *Combsfcz = nullptr; // "是否允许充值"
    QComboBox *Combzkxs = nullptr; // "折扣形式"
    QLineEdit *Edhyzkl = nullptr; // "折扣率"
    QComboBox *Combsfjf = nullptr; // "是否允许积分"
    QLineEdit *Edhyjfjs = nullptr; // "积分基数"
    QComboBox *Combsfxc = nullptr; // "是否为限次卡"
    QLineEdit *edhysycs = nullptr; // "使用次数"
    QComboBox *combsfhyj = nullptr; // "是否享受会员价"

signals:
    /** F1, F2, F3: the host shows page 0, 1 or 2. */
    void pageRequested(int index);
    /** "暂不结账" (and Esc in the card box on the dine-in screen): leave the checkout. */
    void leaveRequested();
    /** Member payments were added: the host shows page 0, reloads its lines and refreshes its
     *  payment summary. */
    void paymentAdded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isFastFood() const { return !bill().isDineIn(); }
    void showCard(const MemberRecord &card);
    /** Empties the display fields; keepMemberPrice leaves "是否享受会员价" as it is. */
    void clearDisplay(bool keepMemberPrice = false);
    void forgetCard();
    /** The card is read: the swipe panel's keyboard goes with the panel. */
    void closeKeyboard();
    void showRefusal(const QString &text);
    bool ask(const QString &question);
    void restart();

    MemberCardPayment m_rules;
    std::function<Money()> m_paid;
    QLineEdit *m_reductionEdit = nullptr;
    TLstvData *m_desk = nullptr;
    MemberPaymentResult m_lastPayment;
};
