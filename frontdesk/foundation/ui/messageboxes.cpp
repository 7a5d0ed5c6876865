/*
 * Sends every message and question either to an installed MessageBoxResponder or to a window. The
 * window is one of the reusable till forms (dhkqdfom, dhkxzfom), which are created on first use,
 * or a QMessageBox built on the stack, centred and given touch-sized buttons. A responder answers
 * without any window appearing, so tests can script every box.
 */
#include "messageboxes.h"

#include "dhkxzfrm.h"
#include "formwidgets.h"
#include "messageboxform.h"
#include "showmodal.h"
#include "wnok.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <utility>

namespace {

// Null means real windows are shown; it changes only through setMessageBoxResponder.
MessageBoxResponder *g_responder = nullptr;

// The system box's buttons are as large as those of the till's own boxes.
void sizeForTouch(QMessageBox &box)
{
    for (QAbstractButton *button : box.buttons())
        button->setMinimumSize(120, touchHeight);
}

// Centred on the screen, not over its owner: the active window may be a small one at an edge.
class CentredMessageBox : public QMessageBox
{
public:
    CentredMessageBox(Icon icon, const QString &caption, const QString &text,
                      StandardButtons buttons, QWidget *parent)
        : QMessageBox(icon, caption, text, buttons, parent)
    {
        // Above the keyboards, which stay on top of their forms.
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        centreOnWorkScreen(this);
    }
};

} // namespace

MessageBoxResponder::~MessageBoxResponder() = default;

MessageBoxResponder *setMessageBoxResponder(MessageBoxResponder *responder)
{
    // Installs the new responder and hands back the old one, so a caller can put it back
    // afterwards.
    return std::exchange(g_responder, responder);
}

MessageBoxResponder *messageBoxResponder()
{
    return g_responder;
}

void CreateMessageBoxes()
{
    if (!dhkqdfom)
        dhkqdfom = new Tdhkqdfom;
    if (!dhkxzfom)
        dhkxzfom = new Tdhkxzfom;
}

void FreeMessageBoxes()
{
    // Each pointer is nulled as its form is deleted, so CreateMessageBoxes builds the forms again
    // for the next box.
    delete std::exchange(dhkqdfom, nullptr);
    delete std::exchange(dhkxzfom, nullptr);
}

void ShowInfo(const QString &text)
{
    if (g_responder) {
        g_responder->respond(MessageBoxKind::Information, GstrMsgCaption, text);
        return;
    }
    CreateMessageBoxes();
    dhkqdfom->dh->setText(text);
    ShowModal(dhkqdfom);
}

bool AskYesNo(const QString &question)
{
    if (g_responder) {
        const int answer = g_responder->respond(MessageBoxKind::YesNo, GstrMsgCaption, question);
        // Any non-zero answer counts as confirmed: a responder returning 2 stores 1. Both branches
        // then read the result from GintConfirmResult.
        GintConfirmResult = answer != 0 ? 1 : 0;
    } else {
        CreateMessageBoxes();
        dhkxzfom->dh->setText(question);
        ShowModal(dhkxzfom);
    }
    return GintConfirmResult != 0;
}

void ShowMessageBox(const QString &text, const QString &caption)
{
    if (g_responder) {
        g_responder->respond(MessageBoxKind::System, caption, text);
        return;
    }
    // The box lives only for this call. Its parent is the active window, which is null when none
    // of the program's windows is active.
    CentredMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok,
                          QApplication::activeWindow());
    box.setObjectName(QStringLiteral("systemMessageBox"));
    sizeForTouch(box);
    ShowModal(&box);
}

static bool askSystemQuestion(const QString &text, const QString &caption, bool okCancel)
{
    // The responder's answer replaces the window, and any non-zero answer counts as yes whatever
    // the button pair is.
    if (MessageBoxResponder *responder = messageBoxResponder())
        return responder->respond(MessageBoxKind::YesNo, caption, text) != 0;
    // okCancel only chooses the button pair. yes is always the affirmative button, and it is the
    // only one that makes the call return true.
    const QMessageBox::StandardButton yes = okCancel ? QMessageBox::Ok : QMessageBox::Yes;
    const QMessageBox::StandardButton no = okCancel ? QMessageBox::Cancel : QMessageBox::No;
    CentredMessageBox box(QMessageBox::Question, caption, text, yes | no,
                          QApplication::activeWindow());
    box.setObjectName(okCancel ? QStringLiteral("okCancelMessageBox")
                               : QStringLiteral("questionMessageBox"));
    // A start-up question defaults to the safe "No"; the main window's to "OK", as it always has.
    box.setDefaultButton(okCancel ? yes : no);
    sizeForTouch(box);
    return ShowModal(&box) == yes;
}

bool AskQuestionBox(const QString &text, const QString &caption)
{
    return askSystemQuestion(text, caption, false);
}

bool AskOkCancel(const QString &question, const QString &caption)
{
    return askSystemQuestion(question, caption, true);
}
