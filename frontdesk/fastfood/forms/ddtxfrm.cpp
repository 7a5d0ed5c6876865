#include "ddtxfrm.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/main/onlineorderreminder.h>

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSoundEffect>
#include <QUrl>

Tddtxfom::Tddtxfom(QWidget *parent)
    // Frameless: a till has no window manager to close a title bar's window; it takes no focus,
    // so the window the cashier works in stays active and centres its message boxes.
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint
                  | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("ddtxfom"));
    setWindowTitle(QStringLiteral("订单提醒"));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    RzURLLabel1 = named(new QLabel(this), "RzURLLabel1");
    RzURLLabel1->setText(QStringLiteral("<u style=\"color:blue\">您有新的网络订单未处理！</u>"));
    RzURLLabel1->setAlignment(Qt::AlignCenter);
    QFont font = RzURLLabel1->font();
    font.setPixelSize(17);
    font.setBold(true);
    RzURLLabel1->setFont(font);
    RzURLLabel1->setMinimumHeight(touchHeight);
    // The whole window answers the tap, not only the text.
    RzURLLabel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    btnClose = touchButton("btnClose", QStringLiteral("关闭"), this);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(RzURLLabel1, 1);
    layout->addWidget(btnClose);
    setFixedSize(noticeWidth, noticeHeight);
}

void Tddtxfom::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        RzURLLabel1Click();
}

void Tddtxfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_moving)
        FormShow();
}

void Tddtxfom::FormShow()
{
    placeAtLowerLeft();
    // No sound device behind the offscreen platform of the tests.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (!m_sound)
        m_sound = new QSoundEffect(this);
    const QString file = GstrAppPath + QStringLiteral("xingkong.wav");
    if (QFileInfo::exists(file)) {
        m_sound->setSource(QUrl::fromLocalFile(file));
        m_sound->play();
    } else {
        QApplication::beep();
    }
}

void Tddtxfom::placeAtLowerLeft()
{
    const Room room = freeSpot ? freeSpot() : Room();
    QWidget *owner = room.area.isValid() ? room.window : nullptr;
    if (parentWidget() != owner) {
        // A modal window blocks every window but its own children, and stacks above the others.
        const bool shown = !isHidden();
        m_moving = true;
        setParent(owner, windowFlags());
        if (shown)
            show();
        m_moving = false;
    }
    const QRect spot = room.area;
    if (spot.isValid()) {
        // The room the window keeps free for it: no text and no control below.
        move(spot.left(), spot.bottom() + 1 - height());
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.left(), area.bottom() + 1 - height());
}

void Tddtxfom::RzURLLabel1Click()
{
    const bool ran = RunRule([&] {
        OnlineOrderReminder::stamp(Database::main(), GstrMachineNo, QDateTime::currentDateTime());
    });
    if (!ran)
        return;
    close();
    if (fastFoodOrders && fastFoodOrders())
        return;
    if (FfrmmainForDDtc)
        FfrmmainForDDtc();
}
