/*
 * Builds the common body of the till's own information and yes/no boxes: a fixed-width, wrapping
 * message label dh and a button row that subclasses fill through addButton, all in a fixed-size
 * layout. exec either passes the box to an installed responder, turning its answer into a dialog
 * result through the subclass's applyAnswer, or runs the dialog as usual. centreOnWorkScreen
 * centres any shown box on the screen's free area.
 */
#include "messageboxform.h"

#include <common/untPublicConst.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QFont songFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

MessageBoxForm::MessageBoxForm(MessageBoxKind kind, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_kind(kind)
{
    setWindowTitle(GstrMsgCaption);

    dh = new QLabel(this);
    dh->setObjectName(QStringLiteral("dh"));
    dh->setFont(songFont(20));
    dh->setAlignment(Qt::AlignCenter);
    dh->setWordWrap(true);
    dh->setFixedWidth(459);
    dh->setMinimumHeight(90);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(40);
    // This leading stretch, together with the stretch addButton adds after each button, spaces the
    // buttons evenly and centres them.
    m_buttonRow->addStretch();

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(dh);
    layout->addLayout(m_buttonRow);
    // SetFixedSize holds the form at its layout's size, so a longer message makes the box taller
    // and the cashier cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton *MessageBoxForm::addButton(const QString &objectName, const QString &caption)
{
    auto button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    // Without focus no button may become the default: Enter is the form's own.
    button->setAutoDefault(false);
    button->setFont(songFont(20));
    button->setMinimumSize(120, 50);
    m_buttonRow->addWidget(button);
    m_buttonRow->addStretch();
    return button;
}

int MessageBoxForm::exec()
{
    // Callers that fill dh and show the form themselves are scripted too.
    if (MessageBoxResponder *responder = messageBoxResponder()) {
        // The responder sees the title and text the box would have shown. setResult makes result()
        // agree with the returned value.
        const int result = applyAnswer(responder->respond(m_kind, windowTitle(), dh->text()));
        setResult(result);
        return result;
    }
    return QDialog::exec();
}

void centreOnWorkScreen(QWidget *box)
{
    // Above every keyboard, which stays on top of its form too: the box takes the taps.
    box->raise();
    const QWidget *work = QApplication::activeWindow();
    // When no window is active, or the box itself is, the box's owner's window is used, or failing
    // that the box itself.
    if (!work || work == box)
        work = box->parentWidget() ? box->parentWidget()->window() : box;
    QScreen *screen = work->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = box->frameGeometry();
    // The whole frame, title bar included, is centred on the available area, which leaves out task
    // bars.
    frame.moveCenter(screen->availableGeometry().center());
    box->move(frame.topLeft());
}

void MessageBoxForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnWorkScreen(this);
}
