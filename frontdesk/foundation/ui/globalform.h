#pragma once

#include <QDialog>
#include <QString>

class QAbstractItemModel;
class QTableView;

/**
 * A dialog that takes its given name and caption and runs its FormShow each time it is shown
 * by the program (a show the window system replays does not count).
 */
class ShowingForm : public QDialog
{
    Q_OBJECT
public:
    /** What the form does each time it is shown. */
    virtual void FormShow() = 0;

protected:
    ShowingForm(const char *name, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
};

/** A ShowingForm of which the program keeps one global instance, cleared when it goes. */
template<typename Form>
class GlobalForm : public ShowingForm
{
protected:
    GlobalForm(Form *&global, const char *name, const QString &caption, QWidget *parent)
        : ShowingForm(name, caption, parent)
        , m_global(global)
    { }

    ~GlobalForm() override
    {
        if (m_global == this)
            m_global = nullptr;
    }

private:
    Form *&m_global;
};

/** A read-only grid of the model's rows with its given name: whole rows, one at a time. */
QTableView *pickerGrid(const char *name, QAbstractItemModel *model, QWidget *parent);
