/*
 * Asks an OK/Cancel question, either through an installed message-box responder or as a modal
 * QMessageBox.
 */
#include "okcancelbox.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/showmodal.h>

#include <QApplication>
#include <QMessageBox>

bool AskOkCancel(const QString &question, const QString &caption)
{
    // When a responder is installed it answers instead of a box being shown, and any nonzero
    // answer counts as OK.
    if (MessageBoxResponder *responder = messageBoxResponder())
        return responder->respond(MessageBoxKind::YesNo, caption, question) != 0;
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("okCancelMessageBox"));
    // OK is the default button, so Enter accepts.
    box.setDefaultButton(QMessageBox::Ok);
    return ShowModal(&box) == QMessageBox::Ok;
}
