/*
 * Gives the till's dialogs their shared setup: ShowingForm names and titles a dialog and runs its
 * FormShow after each show the program asks for, and pickerGrid builds a read-only table that
 * picks one whole row, with rows a finger high.
 */
#include "globalform.h"

#include "formwidgets.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableView>

ShowingForm::ShowingForm(const char *name, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
}

void ShowingForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, so they
    // do not run FormShow again.
    if (!event->spontaneous())
        FormShow();
}

QTableView *pickerGrid(const char *name, QAbstractItemModel *model, QWidget *parent)
{
    auto *grid = named(new QTableView(parent), name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(touchHeight);
    grid->verticalHeader()->hide();
    return grid;
}
