#pragma once

#include "messageboxform.h"

class QPushButton;

/**
 * The yes/no box: the question in dh, bqd "确定" and bqx "取消". The answer goes to
 * GintConfirmResult: 1 for "确定" or Enter, 0 for "取消", Escape or closing the window.
 * Created once and reused (dhkxzfom); ask through AskYesNo().
 */
class Tdhkxzfom : public MessageBoxForm
{
    Q_OBJECT
public:
    explicit Tdhkxzfom(QWidget *parent = nullptr);

    /** Every way out that is not "确定" lands here, so it always counts as "取消". */
    void reject() override;

    QPushButton *bqd = nullptr;
    QPushButton *bqx = nullptr;

protected:
    int applyAnswer(int answer) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bqdClick();
    void bqxClick();
};

extern Tdhkxzfom *dhkxzfom;
