/*
 * A dialog where the operator picks a folder in a file-system tree and sends the cashml folder
 * there with TabletCopy::send. The tree lists folders and drives only. The folder that is current
 * in the tree is mirrored into the read-only path field, and that text, not the tree, is what send
 * receives. Only a Sent result closes the dialog with accept; a wrong path or a failure shows a
 * message and leaves it open.
 */
#include "fswzfrm.h"

#include "tabletcopy.h"

#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

Tfswzfom::Tfswzfom(const QString &sourceCashml, QWidget *parent)
    : QDialog(parent)
    , m_source(sourceCashml)
{
    setObjectName(QStringLiteral("fswzfom"));
    setWindowTitle(QStringLiteral("选择发送到平板的位置"));
    resize(421, 412);

    m_model = new QFileSystemModel(this);
    // Files are not listed and . and .. are hidden, so only a folder or drive can be picked.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    shell = new QTreeView(this);
    shell->setObjectName(QStringLiteral("shell"));
    shell->setModel(m_model);
    // Only column 0, the name, stays visible; the size, type and date columns are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        shell->hideColumn(column);
    shell->header()->hide();
    // Picked by finger: rows a finger high, the arrow that opens a folder a finger wide.
    shell->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 48px; }"));
    shell->setIndentation(40);
    edlj = new QLineEdit(this);
    edlj->setObjectName(QStringLiteral("edlj"));
    // In this file the path changes only through selectFolder and shell1Change, so the operator
    // cannot type a path.
    edlj->setReadOnly(true);
    edlj->setMinimumHeight(48);
    bbc = new QPushButton(QStringLiteral("发送"), this);
    bbc->setObjectName(QStringLiteral("bbc"));
    bfh = new QPushButton(QStringLiteral("返回"), this);
    bfh->setObjectName(QStringLiteral("bfh"));
    for (QPushButton *button : {bbc, bfh})
        button->setMinimumSize(120, 48);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbc);
    buttons->addWidget(bfh);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(shell, 1);
    layout->addWidget(edlj);
    layout->addLayout(buttons);

    // The path follows the current index, so moving with the keyboard updates it as a click does.
    connect(shell->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tfswzfom::shell1Change);
    connect(bbc, &QPushButton::clicked, this, &Tfswzfom::bbcClick);
    connect(bfh, &QPushButton::clicked, this, &Tfswzfom::bfhClick);
}

void Tfswzfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The first path that exists as a folder is selected. For USER=cashier this is /media/cashier,
// then /run/media/cashier, then the home folder. When none exists, the path field keeps its old
// text.
void Tfswzfom::FormShow()
{
    // Tablets and removable drives appear under the media folders; the home folder otherwise.
    for (const QString &path :
         {QStringLiteral("/media/") + qEnvironmentVariable("USER"),
          QStringLiteral("/run/media/") + qEnvironmentVariable("USER"), QDir::homePath()}) {
        if (QFileInfo(path).isDir()) {
            selectFolder(path);
            return;
        }
    }
}

void Tfswzfom::selectFolder(const QString &path)
{
    const QModelIndex index = m_model->index(path);
    shell->setCurrentIndex(index);
    shell->scrollTo(index);
    // When the model gives no index for the path, the field still shows the raw path, so a send
    // aims at it.
    edlj->setText(index.isValid() ? m_model->filePath(index) : path);
}

void Tfswzfom::shell1Change()
{
    edlj->setText(m_model->filePath(shell->currentIndex()));
}

void Tfswzfom::bbcClick()
{
    QString error;
    // Every result ends in its own return, and a wrong path is reported apart from other failures.
    switch (TabletCopy::send(m_source, edlj->text(), &error)) {
    case TabletCopy::Result::WrongPath:
        ShowMessageBox(QStringLiteral("请选择正确的发送路径！"), GstrMsgCaption);
        return;
    case TabletCopy::Result::Failed:
        ShowMessageBox(QStringLiteral("发送菜单失败：%1").arg(error), GstrMsgCaption);
        return;
    case TabletCopy::Result::Sent:
        ShowMessageBox(QStringLiteral("发送菜单成功！"), GstrMsgCaption);
        accept();
        return;
    }
}

void Tfswzfom::bfhClick()
{
    reject();
}
