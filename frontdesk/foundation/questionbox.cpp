/*
 * Asks a yes/no question. A message box responder answers it when one is set; otherwise a modal Qt
 * question box is shown whose default button is No.
 */
#include "questionbox.h"

#include "messageboxes.h"
#include "showmodal.h"

#include <QApplication>
#include <QMessageBox>

bool AskQuestionBox(const QString &text, const QString &caption)
{
    if (MessageBoxResponder *responder = messageBoxResponder())
        return responder->respond(MessageBoxKind::YesNo, caption, text) != 0;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("questionMessageBox"));
    box.setDefaultButton(QMessageBox::No);
    return ShowModal(&box) == QMessageBox::Yes;
}
