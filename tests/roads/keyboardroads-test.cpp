// The on-screen keyboards on the cashier's roads: what is typed lands whole in the box tapped,
// a keyboard closes with its box, leaves the boxes and buttons the road needs next in reach, and
// a message box comes above it and takes the tap.
#include "road.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>

#include <platform/db/database.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

const QString issue = QStringLiteral("qtbkfom");
const QString fastFood = QStringLiteral("frmTakeAway");
const QString bill = QStringLiteral("frmAccountDetails");

// The keyboard shown over the window, or nullptr (on the program's thread).
OnScreenKeyboard *keyboardOver(const QString &name)
{
    QWidget *w = Road::window(name);
    return w ? FieldKeyboards::shownOver(w) : nullptr;
}

// Taps the cell of a grid of the window that shows the text (any column).
bool tapCell(Road &road, const QString &text, const QString &in)
{
    QPoint at;
    const bool found = road.waitUntil(
        [&] {
            QWidget *top = Road::window(in);
            if (!top)
                return false;
            for (QAbstractItemView *grid : top->findChildren<QAbstractItemView *>()) {
                QAbstractItemModel *model = grid->model();
                for (int row = 0; grid->isVisible() && model && row < model->rowCount(); ++row) {
                    for (int column = 0; column < model->columnCount(); ++column) {
                        const QModelIndex cell = model->index(row, column);
                        if (cell.data().toString() != text)
                            continue;
                        at = grid->viewport()->mapToGlobal(grid->visualRect(cell).center());
                        return Road::topWindowAt(at) == top;
                    }
                }
            }
            return false;
        },
        QStringLiteral("the cell %1 to tap").arg(text));
    return found && road.tapAt(at);
}

QString labelText(Road &road, const QString &label, const QString &in)
{
    return road.onScreen([&] {
        auto *l = qobject_cast<QLabel *>(Road::shown(label, in));
        return l ? l->text() : QString();
    });
}

// The boxes of the window the cashier reads (read-only, filled) that its shown keyboard lies over.
QStringList readFieldsUnderKeyboard(const QString &name)
{
    QStringList covered;
    OnScreenKeyboard *keyboard = keyboardOver(name);
    if (!keyboard)
        return covered;
    for (QLineEdit *field : Road::window(name)->findChildren<QLineEdit *>()) {
        if (field->isVisible() && field->isReadOnly() && !field->text().isEmpty()
            && keyboard->frameGeometry().intersects(
                QRect(field->mapToGlobal(QPoint(0, 0)), field->size())))
            covered << field->objectName();
    }
    return covered;
}

// Taps the accepting button of the message box that says the text (any message box when empty).
bool acceptMessage(Road &road, QString text)
{
    QString ok;
    const bool shown = road.waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (!box || !box->isVisible() || (!text.isEmpty() && box->text() != text))
                    continue;
                text = box->text();
                QAbstractButton *button = box->button(QMessageBox::Ok);
                ok = button ? button->text().remove(QLatin1Char('&')) : QString();
                return !ok.isEmpty();
            }
            return false;
        },
        QStringLiteral("the message ") + text);
    return shown && road.answerMessage(text, ok);
}

// Types the text on the keyboard of the box touching only the keys that show its characters:
// no case switch on the way.
bool typeAsTheKeysShow(Road &road, const QString &box, const QString &text, const QString &in)
{
    const QString keyboard = QStringLiteral("frmKeyBoardmin");
    if (!road.tap(box, in) || !road.tap(QStringLiteral("字母"), keyboard))
        return false;
    for (const QChar c : text) {
        if (!road.tap(QString(c), keyboard))
            return false;
    }
    return true;
}

class KeyboardRoad : public RoadTest
{
};

// 办卡 with the keyboard open all the way: the card box goes once the card is taken and its
// keyboard with it, so the card stored is the one typed; "办卡完成" comes above the keyboard and
// its button answers.
TEST_P(KeyboardRoad, a_card_issued_by_finger_stores_the_card_typed_and_its_message_answers)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton3"), QStringLiteral("frmmain")));
        ASSERT_TRUE(road.tap(QStringLiteral("bhybk"), QStringLiteral("hyczfom")));
        ASSERT_TRUE(road.waitForWindow(issue));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edbh"), QStringLiteral("V8801\r"), issue));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edkh"), QStringLiteral("C8801\r"), issue));
        ASSERT_TRUE(
            road.waitUntil([] { return Road::shown(QStringLiteral("edkh"), issue) == nullptr; },
                           QStringLiteral("the card taken")));
        EXPECT_TRUE(road.waitUntil([] { return keyboardOver(issue) == nullptr; },
                                   QStringLiteral("the card box's keyboard to close")));

        ASSERT_TRUE(road.choose(QStringLiteral("combkl"), QStringLiteral("金卡"), issue));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edxm"), QStringLiteral("ZL"), issue));
        ASSERT_TRUE(road.onScreen([] { return keyboardOver(issue) != nullptr; }));
        ASSERT_TRUE(road.tap(QStringLiteral("bbk"), issue));
        const QString message = QStringLiteral("systemMessageBox");
        QString ok;
        ASSERT_TRUE(road.waitUntil(
            [&] {
                auto *box = qobject_cast<QMessageBox *>(Road::window(message));
                ok = box && box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->text()
                                                         : QString();
                return !ok.isEmpty();
            },
            QStringLiteral("办卡完成 shown")));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("办卡完成"), ok.remove(QLatin1Char('&'))));
        EXPECT_TRUE(road.waitUntil([&] { return Road::window(message) == nullptr; },
                                   QStringLiteral("the message gone")));
        EXPECT_EQ(road.onScreen([] {
            return Database::main()
                .scalar(QStringLiteral("select MemberCardNo from hyjz where MemberNo=?"),
                        {QStringLiteral("V8801")})
                .toString();
        }),
                  QStringLiteral("C8801"));
        // The form answers the next card at once.
        EXPECT_TRUE(road.typeByFinger(QStringLiteral("edbh"), QStringLiteral("V8802"), issue));
    });
}

// 送餐信息: each box is reached by a finger with the keyboard of the one before still open, and
// takes what is typed.
TEST_P(KeyboardRoad, every_delivery_box_is_reached_and_typed_by_finger)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        ASSERT_TRUE(road.tap(QStringLiteral("bwmsc"), fastFood));
        ASSERT_TRUE(road.tap(QStringLiteral("bgz"), QStringLiteral("wmscfom")));
        const QString info = QStringLiteral("scxxfom");
        ASSERT_TRUE(road.waitForWindow(info));
        const struct
        {
            const char *box;
            const char *text;
        } boxes[] = {
            {"edkh", "ZHAO"},
            {"eddh", "83005678"},
            {"edsj", "13900002222"},
            {"eddz", "RENMIN16"},
        };
        for (const auto &b : boxes) {
            EXPECT_TRUE(
                road.typeByFinger(QString::fromLatin1(b.box), QString::fromLatin1(b.text), info))
                << b.box;
        }
        for (const auto &b : boxes) {
            EXPECT_EQ(road.boxText(QString::fromLatin1(b.box), info), QString::fromLatin1(b.text))
                << b.box;
        }
        ASSERT_TRUE(road.tap(QStringLiteral("bfh"), info));
    });
}

// A remark of the guest's own, typed on the keyboard the box opens: the whole-order remark and a
// flavour of the fast-food screen.
TEST_P(KeyboardRoad, a_typed_remark_and_flavour_reach_the_fast_food_bill)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        const struct
        {
            const char *button;
            const char *dialog;
            const char *box;
            const char *add;
            const char *shown;
            const char *ok;
        } dialogs[] = {
            {"suiButton51", "zdbzfom", "edlsBz", "blsBz", "labzdbz", "suiButton13"},
            {"点击添加口味", "tjkwfom", "edlskw", "blskw", "labkw", "suiButton13"},
        };
        for (const auto &d : dialogs) {
            const QString dialog = QString::fromLatin1(d.dialog);
            const QString opener = QString::fromUtf8(d.button);
            // The flavour opens from the line's flavour cell.
            ASSERT_TRUE(opener.startsWith(QLatin1String("sui")) ? road.tap(opener, fastFood)
                                                                : tapCell(road, opener, fastFood))
                << d.dialog;
            ASSERT_TRUE(road.waitForWindow(dialog)) << d.dialog;
            ASSERT_TRUE(
                road.typeByFinger(QString::fromLatin1(d.box), QStringLiteral("SHAO"), dialog))
                << d.dialog;
            ASSERT_TRUE(road.tap(QString::fromLatin1(d.add), dialog)) << d.dialog;
            EXPECT_EQ(labelText(road, QString::fromLatin1(d.shown), dialog),
                      QStringLiteral("SHAO "))
                << d.dialog;
            ASSERT_TRUE(road.tap(QString::fromLatin1(d.ok), dialog)) << d.dialog;
            ASSERT_TRUE(road.waitForWindow(fastFood)) << d.dialog;
        }
    });
}

// The bill screen's search keyboard leaves 下单, 结账, 整单备注 and the dish tiles to the finger,
// over the empty rows of the bill list; its keys search.
TEST_P(KeyboardRoad, the_bill_search_keyboard_leaves_the_bill_buttons_free)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OpenDeskAndOrder(road));
        ASSERT_TRUE(road.tap(QStringLiteral("edtcx"), bill));
        QRect keyboard;
        ASSERT_TRUE(road.waitUntil(
            [&] {
                OnScreenKeyboard *shown = keyboardOver(bill);
                keyboard = shown ? shown->frameGeometry() : QRect();
                return shown != nullptr;
            },
            QStringLiteral("the search keyboard")));
        for (const char *button : {"下单", "结账", "整单备注", "删除", "单品优惠", "宫保鸡丁"}) {
            const QRect place = road.placeOf(QString::fromUtf8(button), bill);
            EXPECT_FALSE(place.isEmpty()) << button;
            EXPECT_FALSE(keyboard.intersects(place)) << button << " under the keyboard";
        }
        EXPECT_TRUE(road.touchKeys(QStringLiteral("edtcx"), QStringLiteral("1001"), bill));
    });
}

// The manager of the sample store, admin with password admin, typed on the letter keys as they
// show: the reversal of a settled bill goes through.
TEST_P(KeyboardRoad, the_manager_typed_as_the_keys_show_is_accepted)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        const QString main = QStringLiteral("frmmain");
        const QString checkout = QStringLiteral("frmCheckOut");
        ASSERT_TRUE(OpenDeskToCheckout(road));
        ASSERT_TRUE(road.tap(QStringLiteral("btnPaymentMethod1"), checkout));
        for (const char *key : {"C", "1", "0", "0", "←┘"})
            ASSERT_TRUE(road.tap(QString::fromUtf8(key), checkout)) << key;
        ASSERT_TRUE(road.tap(QStringLiteral("结账确认"), checkout));
        // The questions and slips of the settlement, then the dining room again.
        for (int answered = 0; answered < 4; ++answered) {
            bool message = false;
            ASSERT_TRUE(road.waitUntil(
                [&] {
                    message = false;
                    for (QWidget *top : QApplication::topLevelWidgets())
                        message = message || (qobject_cast<QMessageBox *>(top) && top->isVisible());
                    QWidget *room = Road::window(main);
                    return message || (room && Road::topWindowAt(Road::aimAt(room)) == room);
                },
                QStringLiteral("the bill settled")));
            if (!message)
                break;
            ASSERT_TRUE(acceptMessage(road, QString()));
        }
        ASSERT_TRUE(road.tapItem(QStringLiteral("lstvdesk"), QStringLiteral("0001|A01")));
        ASSERT_TRUE(road.tap(QStringLiteral("SpeedButtonBackMoney"), main));
        const QString check = QStringLiteral("zzfjzfom");
        ASSERT_TRUE(road.waitForWindow(check));
        ASSERT_TRUE(
            typeAsTheKeysShow(road, QStringLiteral("edczybh"), QStringLiteral("admin"), check));
        ASSERT_TRUE(
            typeAsTheKeysShow(road, QStringLiteral("edczymm"), QStringLiteral("admin"), check));
        ASSERT_TRUE(road.tap(QStringLiteral("btfjz"), check));
        ASSERT_TRUE(acceptMessage(road, QString())); // the question
        EXPECT_TRUE(acceptMessage(road, QStringLiteral("整桌反结账完成！")));
    });
}

// The guest's name typed by finger where a desk is reserved and where it is opened: their keypads
// have digits only.
TEST_P(KeyboardRoad, the_guest_is_typed_by_finger_on_reserving_and_opening_a_desk)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        const QString main = QStringLiteral("frmmain");
        const struct
        {
            const char *button;
            const char *form;
            const char *leave;
        } forms[] = {
            {"预订[Y]", "frmScheduleAccount", "btqx"},
            {"开台[O]", "frmOpenAccount", "btnCancel"},
        };
        for (const auto &f : forms) {
            const QString form = QString::fromLatin1(f.form);
            ASSERT_TRUE(road.tapItem(QStringLiteral("lstvdesk"), QStringLiteral("0001|A01")));
            ASSERT_TRUE(road.tap(QString::fromUtf8(f.button), main)) << f.form;
            ASSERT_TRUE(road.waitForWindow(form)) << f.form;
            EXPECT_TRUE(
                road.typeByFinger(QStringLiteral("edtGuestInfo"), QStringLiteral("Li"), form))
                << f.form;
            ASSERT_TRUE(road.tap(QString::fromLatin1(f.leave), form)) << f.form;
            ASSERT_TRUE(road.waitForWindow(main)) << f.form;
        }
    });
}

// A password changed by finger: once the change is done its boxes go, and with them their
// keyboard; what the cashier types next lands in a box in sight.
TEST_P(KeyboardRoad, after_a_password_change_no_key_types_into_a_hidden_box)
{
    walk([](Road &road) {
        const QString login = QStringLiteral("frmLogin");
        ASSERT_TRUE(road.waitForWindow(login));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton2"), login));
        for (const char *box : {"edtOrgPwd", "edtNewPwd", "edtNewPwdOk"})
            ASSERT_TRUE(road.typeByFinger(QString::fromLatin1(box), QStringLiteral("123"), login))
                << box;
        ASSERT_TRUE(road.tap(QStringLiteral("siok"), login));
        ASSERT_TRUE(acceptMessage(road, QStringLiteral("密码修改成功！")));
        ASSERT_TRUE(road.waitUntil(
            [] {
                return Road::shown(QStringLiteral("edtNewPwdOk"), QStringLiteral("frmLogin"))
                    == nullptr;
            },
            QStringLiteral("the change's boxes gone")));
        // A keyboard still shown types into a box in sight.
        EXPECT_TRUE(road.onScreen([&] {
            OnScreenKeyboard *keyboard = keyboardOver(login);
            return !keyboard
                || (keyboard->FHandleParentFocusDef
                    && keyboard->FHandleParentFocusDef->isVisible());
        }));
        ASSERT_TRUE(LogInAsCashier(road));
    });
}

// A member looked up by finger: what the form then shows of the member (balance, points, state,
// number, card type) is not under the lookup's keyboard, nor under the keyboard of the box typed
// next (a refund's amount, the new card). The card is lost on the way, so that the card change
// and the unfreezing find it.
TEST_P(KeyboardRoad, a_member_looked_up_by_finger_is_not_under_the_keyboard)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton3"), QStringLiteral("frmmain")));
        const QString menu = QStringLiteral("hyczfom");
        const QString person = QStringLiteral("110101199001011234\r");
        const struct
        {
            const char *button;
            const char *form;
            const char *box;
            QString typed;
            const char *shows; // a field the lookup fills
            const char *next; // the box typed into next, the member in sight
            QString nextTyped;
            const char *leave;
        } lookups[] = {
            {"bhycx", "qtckfom", "edkh", QStringLiteral("C0001\r"), "edye", nullptr, {}, "btc"},
            {"suiButton3", "tkfom", "edkh", QStringLiteral("C0001\r"), "edjfjs", "edtk",
             QStringLiteral("1"), "b2"},
            {"suiButton6", "gsfom", "edsfz", person, "edzt", nullptr, {}, "b3"},
            // Left before the change: the card stays lost for 解挂.
            {"suiButton4", "hkfom", "edsfz", person, "edbhxx", "edxkh", QStringLiteral("C0009"),
             "b3"},
            {"suiButton7", "jgfom", "edsfz", person, "edzt", nullptr, {}, "b3"},
        };
        for (const auto &l : lookups) {
            const QString form = QString::fromLatin1(l.form);
            ASSERT_TRUE(road.tap(QString::fromLatin1(l.button), menu)) << l.form;
            ASSERT_TRUE(road.waitForWindow(form)) << l.form;
            ASSERT_TRUE(road.typeByFinger(QString::fromLatin1(l.box), l.typed, form)) << l.form;
            const QString shows = QString::fromLatin1(l.shows);
            ASSERT_TRUE(road.waitUntil(
                [&] {
                    auto *field = qobject_cast<QLineEdit *>(Road::shown(shows, form));
                    return field && !field->text().isEmpty();
                },
                form + QStringLiteral(" showing the member")));
            if (l.next) {
                ASSERT_TRUE(road.typeByFinger(QString::fromLatin1(l.next), l.nextTyped, form))
                    << l.form;
            }
            EXPECT_EQ(road.onScreen([&] {
                return readFieldsUnderKeyboard(form).join(QLatin1Char(' ')).toStdString();
            }),
                      "")
                << l.form;
            if (form == QStringLiteral("gsfom")) {
                ASSERT_TRUE(road.tap(QStringLiteral("b1"), form));
                ASSERT_TRUE(acceptMessage(road, QStringLiteral("确定要挂失<王小明>的卡吗?")));
                ASSERT_TRUE(acceptMessage(road, QString()));
            }
            ASSERT_TRUE(road.tap(QString::fromLatin1(l.leave), form)) << l.form;
            ASSERT_TRUE(road.waitForWindow(menu)) << l.form;
        }
    });
}

// The login's password keyboard leaves the cashier's name, 登录 and 修改密码 in sight and reach.
TEST_P(KeyboardRoad, the_password_keyboard_leaves_the_login_in_sight)
{
    walk([](Road &road) {
        const QString login = QStringLiteral("frmLogin");
        ASSERT_TRUE(road.waitForWindow(login));
        ASSERT_TRUE(road.tap(QStringLiteral("edtLoginPwd"), login));
        QRect keyboard;
        ASSERT_TRUE(road.waitUntil(
            [&] {
                OnScreenKeyboard *shown = keyboardOver(login);
                keyboard = shown ? shown->frameGeometry() : QRect();
                return shown != nullptr;
            },
            QStringLiteral("the password keyboard")));
        for (const char *control : {"cbbLoginUser", "btnLogin", "suiImageButton2"}) {
            const QRect place = road.placeOf(QString::fromLatin1(control), login);
            EXPECT_FALSE(place.isEmpty()) << control;
            EXPECT_FALSE(keyboard.intersects(place)) << control << " under the keyboard";
        }
    });
}

INSTANTIATE_ROADS(KeyboardRoad);

} // namespace
