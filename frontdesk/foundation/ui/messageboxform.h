#pragma once

#include "messageboxes.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;

/**
 * Centres a box that has just been shown on the screen of the window the cashier works in (the
 * active one, else its owner's or its own screen), never over a small owner at a screen's edge,
 * and raises it above the on-screen keyboards.
 */
void centreOnWorkScreen(QWidget *box);

/**
 * What the information box and the yes/no box share: caption "系统信息", the message field dh
 * in a large Song face, a row of touch buttons that never take the focus (so Enter and Escape
 * reach the form), centred on the screen.
 */
class MessageBoxForm : public QDialog
{
    Q_OBJECT
public:
    /** With a responder installed it answers instead of showing the window. */
    int exec() override;

    QLabel *dh = nullptr;

protected:
    MessageBoxForm(MessageBoxKind kind, QWidget *parent);

    QPushButton *addButton(const QString &objectName, const QString &caption);
    /** Applies a responder's answer as the matching button would; returns the dialog result. */
    virtual int applyAnswer(int answer) = 0;

    void showEvent(QShowEvent *event) override;

private:
    MessageBoxKind m_kind;
    QHBoxLayout *m_buttonRow = nullptr;
};
