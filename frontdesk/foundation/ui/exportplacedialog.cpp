/*
 * Lets the cashier pick a folder and a name for an .xlsx export. places builds the list from
 * removable mount points, then the program folder. tillPlaces feeds it the ready, writable
 * volumes. The dialog shows the places with a name box. filePath joins the chosen folder with the
 * name, and accept will not close while that is empty and a place is chosen.
 */
#include "exportplacedialog.h"

#include "fieldkeyboards.h"
#include "formwidgets.h"
#include "messageboxes.h"

#include <common/untPublicConst.h>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace {

bool isRemovableMount(const QString &mountPoint)
{
    // A prefix test only: "/media/usb1" matches, but "/media" itself does not, for lack of the
    // trailing slash.
    return mountPoint.startsWith(QLatin1String("/media/"))
        || mountPoint.startsWith(QLatin1String("/run/media/"));
}

} // namespace

ExportPlaceDialog::ExportPlaceDialog(const QList<ExportPlace> &places, const QString &baseName,
                                     QWidget *parent)
    : QDialog(parent)
    , m_places(places)
{
    setObjectName(QStringLiteral("ExportPlaceDialog"));
    setWindowTitle(QStringLiteral("选择保存位置"));
    auto *layout = new QVBoxLayout(this);
    lstPlaces = named(new QListWidget(this), "lstPlaces");
    for (const ExportPlace &place : m_places) {
        auto *item = new QListWidgetItem(place.caption + QStringLiteral("    ") + place.folder);
        // Width 0 lets the list decide the width; only the row height is set.
        item->setSizeHint(QSize(0, touchHeight));
        lstPlaces->addItem(item);
    }
    // places always ends with the program folder, so a list built from it has a row 0.
    lstPlaces->setCurrentRow(0);
    lstPlaces->setMinimumWidth(520);
    lstPlaces->setMinimumHeight(4 * touchHeight);
    lblFileName = namedLabel("lblFileName", QStringLiteral("文件名:"), this);
    edtFileName = named(new QLineEdit(baseName, this), "edtFileName");
    edtFileName->setMinimumHeight(touchHeight);
    FieldKeyboards::attach(edtFileName, FieldKeyboards::Keys::Text);
    lblFileName->setBuddy(edtFileName);
    btnOk = touchButton("btnOk", QStringLiteral("保存"), this);
    btnCancel = touchButton("btnCancel", QStringLiteral("取消"), this);
    btnOk->setMinimumWidth(120);
    btnCancel->setMinimumWidth(120);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(lstPlaces, 1);
    auto *name = new QHBoxLayout;
    name->addWidget(lblFileName);
    name->addWidget(edtFileName, 1);
    name->addWidget(new QLabel(QStringLiteral(".xlsx"), this));
    layout->addLayout(name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

QList<ExportPlace> ExportPlaceDialog::places(const QStringList &mountPoints,
                                             const QString &programFolder)
{
    QList<ExportPlace> found;
    for (const QString &mountPoint : mountPoints) {
        if (isRemovableMount(mountPoint))
            found << ExportPlace {QStringLiteral("移动磁盘 ") + QFileInfo(mountPoint).fileName(),
                                  mountPoint};
    }
    // The program folder always comes last and cleaned: "/opt/till//" becomes "/opt/till".
    found << ExportPlace {QStringLiteral("程序目录"), QDir::cleanPath(programFolder)};
    return found;
}

QList<ExportPlace> ExportPlaceDialog::tillPlaces()
{
    QStringList mountPoints;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !volume.isReadOnly())
            mountPoints << volume.rootPath();
    }
    return places(mountPoints, GstrAppPath);
}

QString ExportPlaceDialog::workbookName(const QString &name)
{
    // The test ignores case: "Sales.XLSX" stays as it is, and "sales" becomes "sales.xlsx".
    return name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
        ? name
        : name + QStringLiteral(".xlsx");
}

QString ExportPlaceDialog::filePath() const
{
    const int row = lstPlaces->currentRow();
    if (row < 0 || row >= m_places.size())
        return QString();
    const QString name = edtFileName->text().trimmed();
    // A blank name or one containing '/' gives an empty path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return QDir(m_places.at(row).folder).filePath(workbookName(name));
}

void ExportPlaceDialog::accept()
{
    // A name is a file in the chosen place, never a path to somewhere else.
    if (filePath().isEmpty() && lstPlaces->currentRow() >= 0) {
        // Reached only with a place chosen. With no row chosen the dialog accepts, and filePath
        // hands the caller an empty path.
        ShowInfo(QStringLiteral("请输入文件名!"));
        return;
    }
    QDialog::accept();
}
