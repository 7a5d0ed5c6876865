#pragma once

#include "messageboxform.h"

class QPushButton;

/**
 * The information box: the message in dh and one button bqd "确定"; the button or Enter
 * closes it. Created once and reused (dhkqdfom); show it through ShowInfo().
 */
class Tdhkqdfom : public MessageBoxForm
{
    Q_OBJECT
public:
    explicit Tdhkqdfom(QWidget *parent = nullptr);

    QPushButton *bqd = nullptr;

protected:
    int applyAnswer(int answer) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bqdClick();
};

extern Tdhkqdfom *dhkqdfom;
