/*
 * Builds a fixed-size numeric pad on one panel frame. It has two rows of six keys, each made by
 * the base keyboard's addKey from a caption and a Qt key code, and a close key as tall as both
 * rows that rejects the dialog. prepareShow finds the screen under FpointCursorForNum and moves
 * the pad to the corner placeFor computes.
 */
#include "untKeyBoardForNum.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int keySize = 50;
// Keys step 53 pixels apart (50 + 3), so seven columns make the pad 1 + 7 × 53 = 372 pixels wide.
constexpr int keyGap = 3;
// The close key stands in a seventh column, as high as both rows.
constexpr int padWidth = 1 + 7 * (keySize + keyGap);
// The rows start at y 5 and 64 and are 50 high, so the lower row ends at 114 and 5 pixels are left
// below it.
constexpr int padHeight = 119;
// Between the pad and the right edge of the screen
constexpr int edgeGap = 11;

} // namespace

TfrmKeyBoardForNum::TfrmKeyBoardForNum(QWidget *parent)
    : OnScreenKeyboard(parent)
{
    setObjectName(QStringLiteral("frmKeyBoardForNum"));
    setFixedSize(padWidth, padHeight);

    panlsz = new QFrame(this);
    panlsz->setObjectName(QStringLiteral("panlsz"));
    panlsz->setFrameShape(QFrame::Panel);
    panlsz->setGeometry(0, 0, padWidth, padHeight);

    struct Key
    {
        const char *caption;
        int key;
    };
    // clang-format off
    static const Key rows[2][6] = {
        {{"1", Qt::Key_1}, {"2", Qt::Key_2}, {"3", Qt::Key_3}, {"4", Qt::Key_4},
         {"5", Qt::Key_5}, {"6", Qt::Key_6}},
        {{"7", Qt::Key_7}, {"8", Qt::Key_8}, {"9", Qt::Key_9}, {"0", Qt::Key_0},
         {"≮", Qt::Key_Backspace}, {"←┘", Qt::Key_Return}},
    };
    // clang-format on
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            // Rows are 59 apart: key "0" (row 1, column 3) lands at x 1 + 3 × 53 = 160, y 64.
            const QRect geometry(1 + column * (keySize + keyGap), 5 + row * (keySize + 9), keySize,
                                 keySize);
            addKey(panlsz, QString::fromUtf8(rows[row][column].caption), rows[row][column].key,
                   geometry, 22);
        }
    }
    // The close key sits at x 319 and is 2 × 50 + 9 = 109 high, spanning from the top of row 0 (y
    // 5) to the bottom of row 1 (y 114).
    QPushButton *close
        = addButton(panlsz, QStringLiteral("×"),
                    QRect(1 + 6 * (keySize + keyGap), 5, keySize, 2 * keySize + 9), 22);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &TfrmKeyBoardForNum::reject);
}

QPoint TfrmKeyBoardForNum::placeFor(const QRect &screen, const QPoint &cursor)
{
    // The pad's right side is kept 11 pixels inside the screen's right edge, and its top is 25
    // pixels below the touch. For example, a screen at x 0 that is 1920 wide gives x = 1920 − 372
    // − 11 = 1537.
    return {screen.x() + screen.width() - padWidth - edgeGap, cursor.y() + 25};
}

void TfrmKeyBoardForNum::prepareShow()
{
    panlsz->show();
    // screenAt returns null for a point off every screen, so the primary screen is used instead;
    // with no screen at all the pad is left where it was.
    QScreen *screen = QGuiApplication::screenAt(FpointCursorForNum);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(placeFor(screen->geometry(), FpointCursorForNum));
}
