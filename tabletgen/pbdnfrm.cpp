/*
 * The main form of the tablet data generator. It takes a slogan, runs TabletMenuGenerator into the
 * cashml folder while a progress bar moves, and opens Tfswzfom to send that folder to a tablet.
 * Each show clears the slogan and sets the bar's range from the generator. Shown through
 * showAsProgram, the form ends the program when it closes, through its closed signal.
 */
#include "pbdnfrm.h"

#include "fswzfrm.h"
#include "tabletmenugenerator.h"

#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <platform/db/storageerror.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Tpbdnfom::Tpbdnfom(Database source, const QString &cashmlFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_source(std::move(source))
    , m_cashml(cashmlFolder)
{
    setObjectName(QStringLiteral("pbdnfom"));
    setWindowTitle(QStringLiteral("平板电脑资料生成"));
    resize(597, 410);

    auto *caption = new QLabel(QStringLiteral("平板电脑广告语"), this);
    Edggy = new QLineEdit(this);
    Edggy->setObjectName(QStringLiteral("Edggy"));
    Edggy->setMinimumHeight(48);
    labsc = new QLabel(QStringLiteral("正在生成数据..."), this);
    labsc->setObjectName(QStringLiteral("labsc"));
    barsc = new QProgressBar(this);
    barsc->setObjectName(QStringLiteral("barsc"));
    bbc = new QPushButton(QStringLiteral("生成平板数据库"), this);
    bbc->setObjectName(QStringLiteral("bbc"));
    bfs = new QPushButton(QStringLiteral("发送到平板电脑"), this);
    bfs->setObjectName(QStringLiteral("bfs"));
    btc = new QPushButton(QStringLiteral("退出"), this);
    btc->setObjectName(QStringLiteral("btc"));
    for (QPushButton *button : {bbc, bfs, btc})
        button->setMinimumSize(160, 48);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bbc);
    buttons->addWidget(bfs);
    buttons->addWidget(btc);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(Edggy);
    layout->addStretch();
    layout->addWidget(labsc);
    layout->addWidget(barsc);
    layout->addStretch();
    layout->addLayout(buttons);

    // The send dialog is built once and owned by this form. Its source path is made absolute now,
    // so a later change of the current folder does not move it.
    fswzfom = new Tfswzfom(QDir(cashmlFolder).absolutePath(), this);

    connect(bbc, &QPushButton::clicked, this, &Tpbdnfom::bbcClick);
    connect(bfs, &QPushButton::clicked, this, &Tpbdnfom::bfsClick);
    connect(btc, &QPushButton::clicked, this, &Tpbdnfom::btcClick);
}

void Tpbdnfom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void Tpbdnfom::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // closed is emitted after the base handling; showAsProgram ties it to quitting.
    emit closed();
}

void Tpbdnfom::showAsProgram()
{
    // Qt ends a program when its last primary window closes, and a tool window is not one: the
    // first message box shown without a parent would end the program when it closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Quitting is tied to this form's own close, not to the last window.
    connect(this, &Tpbdnfom::closed, qApp, &QCoreApplication::quit);
    setWindowFlag(Qt::Tool);
    move(185, 125);
    show();
}

void Tpbdnfom::FormShow()
{
    Edggy->clear();
    labsc->hide();
    barsc->hide();
    try {
        // qMax keeps the maximum at 1 or more, because a 0..0 range would make QProgressBar show a
        // busy indicator. If the count fails, the message is shown and the old range stays.
        barsc->setRange(0, qMax(1, TabletMenuGenerator(m_source).progressMaximum()));
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
    }
}

void Tpbdnfom::bbcClick()
{
    if (!AskOkCancel(QStringLiteral("生成平板数据库大概需要几分钟时间，请耐心等待，确定生成吗?"),
                     GstrMsgCaption))
        return;
    labsc->show();
    barsc->show();
    barsc->setValue(0);
    // The form is disabled, and processEvents skips user input, so the bar repaints during the run
    // but clicks cannot start a second generation.
    setEnabled(false);
    TabletMenuGenerator generator(m_source);
    const auto outcome = generator.generate(m_cashml, Edggy->text(), [this](int position) {
        // Positions past the maximum are clamped: position 120 with a maximum of 100 shows 100.
        barsc->setValue(qMin(position, barsc->maximum()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // The form is enabled again and the bar hidden on both outcomes, before the result message.
    setEnabled(true);
    labsc->hide();
    barsc->hide();
    if (outcome.ok)
        ShowMessageBox(QStringLiteral("平板数据库生成完成！"), GstrMsgCaption);
    else
        ShowMessageBox(QStringLiteral("平板数据库生成失败，原有数据未改动：%1").arg(outcome.error),
                       GstrMsgCaption);
}

void Tpbdnfom::bfsClick()
{
    ShowModal(fswzfom);
}

void Tpbdnfom::btcClick()
{
    // Closing goes through closeEvent, which emits closed and so ends the program when the form
    // was shown with showAsProgram.
    close();
}
