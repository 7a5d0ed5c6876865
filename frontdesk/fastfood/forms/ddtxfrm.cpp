#include "ddtxfrm.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/main/onlineorderreminder.h>
#include <platform/db/storageerror.h>

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSoundEffect>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

Tddtxfom::Tddtxfom(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ddtxfom"));
    setWindowTitle(QStringLiteral("订单提醒"));
    setModal(false);
    setFixedSize(270, 185);
    RzURLLabel1 = named(new QLabel(this), "RzURLLabel1");
    RzURLLabel1->setText(QStringLiteral("<a href=\"orders\" style=\"color:blue\">"
                                        "您有新的网络订单未处理！</a>"));
    RzURLLabel1->setAlignment(Qt::AlignCenter);
    RzURLLabel1->setMinimumHeight(touchHeight);
    connect(RzURLLabel1, &QLabel::linkActivated, this, &Tddtxfom::RzURLLabel1Click);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RzURLLabel1);
}

void Tddtxfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    const QRect clear = keepClear ? keepClear() : QRect();
    const QScreen *screen = clear.isValid() ? QGuiApplication::screenAt(clear.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Until the window manager tells the frame, allow for a title bar.
    const int outerHeight = qMax(frameGeometry().height(),
                                 height() + style()->pixelMetric(QStyle::PM_TitleBarHeight));
    int top = area.bottom() + 1 - 225;
    if (clear.isValid() && top + outerHeight > clear.top())
        top = qMax(area.top(), clear.top() - outerHeight);
    move(area.left(), top);
}

void Tddtxfom::RzURLLabel1Click()
{
    try {
        OnlineOrderReminder::stamp(Database::main(), GstrMachineNo, QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return;
    }
    close();
    if (fastFoodOrders && fastFoodOrders())
        return;
    if (FfrmmainForDDtc)
        FfrmmainForDDtc();
}
