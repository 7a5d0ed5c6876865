/*
 * Builds a two-page on-screen keyboard below a title strip. The digit page holds digits, arrows
 * and editing keys; the letter page holds 26 letters, arrows and a caps toggle. Each page has a
 * button that hides it and shows the other. The letter keys are plain buttons whose index goes
 * through letterClick, so the case they type matches the case their captions show. prepareShow
 * resets the keyboard to the digit page in small letters and centres it on its owner's window.
 * Pressing inside the title strip and dragging moves the whole keyboard.
 */
#include "untKeyBoardmin.h"

#include "untMouseKeyEvent.h"

#include <common/untPublicConst.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Every key and the close button take a finger: 48 pixels at least.
constexpr int titleHeight = 50;
constexpr int keyboardWidth = 360;
// Both pages share this rectangle: it starts just under the title and is 356 × 252, leaving 2
// pixels at each side of the 360-wide keyboard.
const QRect pageGeometry(2, titleHeight, keyboardWidth - 4, 252);
// The numeric pad's decimal point, as the "·" keys always sent
const int keypadDecimal = QKeyCombination(Qt::KeypadModifier, Qt::Key_Period).toCombined();

struct Key
{
    const char *caption;
    int key;
};

// Digit page: 66 x 58 keys, 5 a row; letter page: 48-pixel keys, 7 a row.
QRect digitKey(int row, int column)
{
    // The last digit key (row 3, column 4) ends at x 284 + 66 = 350 and y 187 + 58 = 245, inside
    // the 356 × 252 page.
    return {4 + column * 70, 1 + row * 62, 66, 58};
}

QRect letterKey(int row, int column)
{
    // Seven columns: column 6 ends at 304 + 48 = 352; row 4 ends at 200 + 1 + 48 = 249.
    return {4 + column * 50, 1 + row * 50, 48, 48};
}

QFrame *newPage(QWidget *parent, const QString &name)
{
    auto page = new QFrame(parent);
    page->setObjectName(name);
    page->setGeometry(pageGeometry);
    return page;
}

} // namespace

TfrmKeyBoardmin::TfrmKeyBoardmin(QWidget *parent)
    : OnScreenKeyboard(parent)
{
    setObjectName(QStringLiteral("frmKeyBoardmin"));
    // keyboardSize gives 360 × (50 + 252 + 2) = 360 × 304.
    setFixedSize(keyboardSize());

    m_title = new QLabel(this);
    m_title->setGeometry(8, 0, keyboardWidth - 68, titleHeight);
    QPushButton *close
        = addButton(this, QStringLiteral("×"), QRect(keyboardWidth - 52, 1, 48, 48), 22);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &TfrmKeyBoardmin::reject);

    panlsz = newPage(this, QStringLiteral("panlsz"));
    // clang-format off
    static const Key digitRows[3][5] = {
        {{"1", Qt::Key_1}, {"2", Qt::Key_2}, {"3", Qt::Key_3}, {"4", Qt::Key_4}, {"5", Qt::Key_5}},
        {{"6", Qt::Key_6}, {"7", Qt::Key_7}, {"8", Qt::Key_8}, {"9", Qt::Key_9}, {"0", Qt::Key_0}},
        {{"↑", Qt::Key_Up}, {"↓", Qt::Key_Down}, {"←", Qt::Key_Left}, {"→", Qt::Key_Right},
         {"≮", Qt::Key_Backspace}},
    };
    // clang-format on
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            const Key &k = digitRows[row][column];
            addKey(panlsz, QString::fromUtf8(k.caption), k.key, digitKey(row, column), 22);
        }
    }
    addKey(panlsz, QStringLiteral("┗┛"), Qt::Key_Space, digitKey(3, 0), 18);
    addKey(panlsz, QStringLiteral("·"), keypadDecimal, digitKey(3, 1), 22);
    addKey(panlsz, QStringLiteral("del"), Qt::Key_Delete, digitKey(3, 2), 18);
    addKey(panlsz, QStringLiteral("←┘"), Qt::Key_Return, digitKey(3, 3), 18);
    QPushButton *letters = addButton(panlsz, QStringLiteral("字母"), digitKey(3, 4), 16);
    connect(letters, &QPushButton::clicked, this, &TfrmKeyBoardmin::showLetterPage);

    panlzm = newPage(this, QStringLiteral("panlzm"));
    // Letters fill rows of seven, so letter 25 ("z") lands at row 3, column 4, which leaves row
    // 3's columns 5 and 6 free for Backspace and Return.
    for (int letter = 0; letter < 26; ++letter) {
        QPushButton *key = addButton(panlzm, QString(QChar('a' + letter)),
                                     letterKey(letter / 7, letter % 7), 18);
        // The lambda captures the letter's index rather than the caption, so the key sent does not
        // depend on which case is displayed.
        connect(key, &QPushButton::clicked, this, [this, letter] { letterClick(letter); });
        m_letters << key;
    }
    addKey(panlzm, QStringLiteral("≮"), Qt::Key_Backspace, letterKey(3, 5), 18);
    addKey(panlzm, QStringLiteral("←┘"), Qt::Key_Return, letterKey(3, 6), 14);
    static const Key arrows[4]
        = {{"↑", Qt::Key_Up}, {"↓", Qt::Key_Down}, {"←", Qt::Key_Left}, {"→", Qt::Key_Right}};
    for (int column = 0; column < 4; ++column) {
        addKey(panlzm, QString::fromUtf8(arrows[column].caption), arrows[column].key,
               letterKey(4, column), 18);
    }
    addKey(panlzm, QStringLiteral("·"), keypadDecimal, letterKey(4, 4), 18);
    m_caps = addButton(panlzm, QStringLiteral("大写"), letterKey(4, 5), 13);
    m_caps->setObjectName(QStringLiteral("btnCaps"));
    m_caps->setCheckable(true);
    connect(m_caps, &QPushButton::clicked, this, &TfrmKeyBoardmin::capsClick);
    QPushButton *digits = addButton(panlzm, QStringLiteral("数字"), letterKey(4, 6), 13);
    connect(digits, &QPushButton::clicked, this, &TfrmKeyBoardmin::showDigitPage);

    // Only the digit page is visible after construction.
    panlzm->hide();
}

QSize TfrmKeyBoardmin::keyboardSize()
{
    return {keyboardWidth, titleHeight + pageGeometry.height() + 2};
}

void TfrmKeyBoardmin::prepareShow()
{
    setWindowTitle(GstrProductTitle);
    m_title->setText(GstrProductTitle);
    // Both pages are put back in the shared rectangle before each show, whatever geometry they
    // were given in the meantime.
    panlsz->setGeometry(pageGeometry);
    panlzm->setGeometry(pageGeometry);
    showDigitPage();
    // Every keyboard starts in small letters, as a keyboard without caps lock types: a login
    // ("admin") typed as the keys show; "大写" for a card's capitals. Whatever the last was left
    // in.
    setUpperCase(false);
    // The keyboard is centred on Ffrmparent's top-level window when it is set, otherwise on its
    // own parent. With neither, it stays where it was.
    QWidget *owner = Ffrmparent ? Ffrmparent->window() : parentWidget();
    if (owner) {
        QRect placed(QPoint(), size());
        placed.moveCenter(owner->frameGeometry().center());
        move(placed.topLeft());
    }
}

void TfrmKeyBoardmin::showLetterPage()
{
    panlsz->hide();
    panlzm->show();
}

void TfrmKeyBoardmin::showDigitPage()
{
    panlzm->hide();
    panlsz->show();
}

void TfrmKeyBoardmin::capsClick()
{
    setUpperCase(!m_upperCase);
}

void TfrmKeyBoardmin::setUpperCase(bool upper)
{
    m_upperCase = upper;
    // setChecked keeps the toggle button in step when the case is changed from code, as
    // prepareShow does, and not by a tap.
    m_caps->setChecked(upper);
    for (int letter = 0; letter < m_letters.size(); ++letter)
        m_letters[letter]->setText(QString(QChar((upper ? 'A' : 'a') + letter)));
}

bool TfrmKeyBoardmin::upperCase() const
{
    return m_upperCase;
}

void TfrmKeyBoardmin::letterClick(int letter)
{
    // StrokeInCase sets the shared caps state to this keyboard's case only while the key is sent,
    // then restores it. This way the other keypads' caps state neither changes nor affects the
    // letter typed here.
    StrokeInCase(m_upperCase, [this, letter] { sendKey(Qt::Key_A + letter); });
}

void TfrmKeyBoardmin::mousePressEvent(QMouseEvent *event)
{
    // A drag starts only on a left press within the top 50 pixels. Taps on keys are taken by their
    // buttons, not by this window.
    m_dragging = event->button() == Qt::LeftButton && event->position().y() < titleHeight;
    if (m_dragging)
        m_dragOffset = event->globalPosition().toPoint() - pos();
    OnScreenKeyboard::mousePressEvent(event);
}

void TfrmKeyBoardmin::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    OnScreenKeyboard::mouseMoveEvent(event);
}

void TfrmKeyBoardmin::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends the drag, so later moves without a press in the strip do not shift the
    // window.
    m_dragging = false;
    OnScreenKeyboard::mouseReleaseEvent(event);
}
