#include "shuangpingfrm.h"

#include <frontdesk/printing/customersale.h>

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/secondscreensize.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>

#include <utility>

Tshuangpingfom *shuangpingfom = nullptr;

namespace {

constexpr int listWidth = 246;
constexpr int closeHeight = 48;
const QString navy = QStringLiteral("#000080");

QString videoFile()
{
    return GstrAppPath + QStringLiteral("sp.wmv");
}

/**
 * The screen's Song face where the machine has one; else the face the till draws everything
 * in, not the default Latin face, whose Chinese comes from extra faces of the large CJK file.
 */
QFont songFont(int pixelSize)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

/** A list of the sale in the given fonts; its columns and widths as the screen lays them. */
QTableView *saleList(const char *name, QStandardItemModel *model, const QString &background,
                     int fontPx, const int (&widths)[3])
{
    auto *view = new QTableView;
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFont(songFont(fontPx));
    view->setStyleSheet(
        QStringLiteral("QTableView { color: %1; background: %2; }").arg(navy, background));
    // The given widths leave the amount too narrow for its digits: the name takes what the
    // quantity and the amount leave, those two fit their contents.
    QHeaderView *header = view->horizontalHeader();
    header->setMinimumSectionSize(24);
    header->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        view->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

QLabel *footer(const char *name, int fontPx)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(songFont(fontPx));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(navy));
    return label;
}

void fill(QStandardItemModel *model, const QList<CustomerSaleLine> &lines)
{
    model->setRowCount(0);
    for (const CustomerSaleLine &line : lines) {
        auto *quantity = new QStandardItem(QString::number(line.Number, 'g', 10));
        auto *paid = new QStandardItem(line.PaidIn.toString(2));
        quantity->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        paid->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->appendRow({new QStandardItem(line.ProductName), quantity, paid});
    }
}

} // namespace

VideoPanel::VideoPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QVideoSink *VideoPanel::sink()
{
    // The first media object loads the media back end and its codec libraries, some 14 MB:
    // not before the video is to play.
    if (!m_sink) {
        m_sink = new QVideoSink(this);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            m_frame = frame.toImage();
            ++m_frames;
            update();
        });
    }
    return m_sink;
}

void VideoPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_frame);
}

Tshuangpingfom::Tshuangpingfom(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The media back end is chosen once, when the first media object (the panel's video sink)
    // is made. Qt's GStreamer back end fails on systems without its plugins, while the FFmpeg
    // one needs only the libraries its package brings; a choice in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    setObjectName(QStringLiteral("shuangpingfom"));
    resize(876, 596);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new VideoPanel;
    layout->addWidget(Panel1, 1);

    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(listWidth);
    auto *lists = new QVBoxLayout(Panel2);
    lists->setContentsMargins(0, 0, 0, 0);
    const QStringList titles {QStringLiteral("品名"), QStringLiteral("数量"),
                              QStringLiteral("金额")};
    m_gridLines = new QStandardItemModel(0, 3, this);
    m_gridLines->setHorizontalHeaderLabels(titles);
    m_grid2Lines = new QStandardItemModel(0, 3, this);
    m_grid2Lines->setHorizontalHeaderLabels(
        {QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("实收")});
    grid = saleList("grid", m_gridLines, QStringLiteral("#fff8dc"), 19, {119, 37, 51});
    grid2 = saleList("grid2", m_grid2Lines, QStringLiteral("white"), 16, {119, 39, 50});
    gridFooter = footer("gridFooter", 24);
    grid2Footer = footer("grid2Footer", 19);
    lists->addWidget(grid, 1);
    lists->addWidget(gridFooter);
    lists->addWidget(grid2, 1);
    lists->addWidget(grid2Footer);
    // Without a window manager nothing else closes a borderless window by touch.
    btnClose = new QPushButton(QStringLiteral("关闭"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumHeight(closeHeight);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    lists->addWidget(btnClose);
    layout->addWidget(Panel2);

    CustomerSale::setListener([this](const QString &) {
        if (isVisible())
            refreshSale();
    });
    refreshSale();
}

Tshuangpingfom::~Tshuangpingfom()
{
    CustomerSale::setListener(nullptr);
}

bool Tshuangpingfom::showFor(const QSize &size, bool fastFoodVisible)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QRect placed = placement(size, primary ? primary->geometry() : QRect(), screens);
    if (placed.isEmpty()) {
        ShowInfo(QStringLiteral("未连接第二个显示器，无法显示双屏!"));
        return false;
    }
    grid->setVisible(fastFoodVisible);
    gridFooter->setVisible(fastFoodVisible);
    grid2->setVisible(!fastFoodVisible);
    grid2Footer->setVisible(!fastFoodVisible);
    setGeometry(placed);
    show();
    return true;
}

QRect Tshuangpingfom::placement(const QSize &size, const QRect &primary,
                                const QList<QRect> &screens)
{
    const QRect beside(QPoint(primary.width(), 0), size);
    for (const QRect &screen : screens) {
        if (screen != primary && screen.intersects(beside))
            return beside;
    }
    // Only the till's own screen: the guests' window would cover the till.
    return QRect();
}

bool Tshuangpingfom::event(QEvent *event)
{
    // A modal screen of the till (the fast-food screen, a checkout) blocks every other window,
    // and the guests' "关闭" would do nothing. A window the modal one owns stays usable, but Qt
    // judges a window's block only when a modal window or the window itself shows: the guests'
    // window goes under the modal one and asks to be judged again.
    if (event->type() == QEvent::WindowBlocked) {
        const QWidget *modal = QApplication::activeModalWidget();
        QPointer<QWindow> own = windowHandle();
        QWindow *owner = modal ? modal->windowHandle() : nullptr;
        if (own && owner && owner != own && own->transientParent() != owner) {
            own->setTransientParent(owner);
            QMetaObject::invokeMethod(
                this,
                [own] {
                    if (own)
                        QGuiApplicationPrivate::updateBlockedStatus(own);
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::event(event);
}

void Tshuangpingfom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshSale();
    startVideo();
}

void Tshuangpingfom::hideEvent(QHideEvent *event)
{
    // Nobody watches a hidden screen: the video rests until it shows again.
    if (MediaPlayer1)
        MediaPlayer1->stop();
    QWidget::hideEvent(event);
}

void Tshuangpingfom::createPlayer()
{
    // Made on the first show only: a till that never shows the screen never starts a player.
    MediaPlayer1 = new QMediaPlayer(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setVideoSink(Panel1->sink());
    // The player loops by itself: no timer looks at the position. A back end that stops at
    // the end all the same is started again from its end notification.
    MediaPlayer1->setLoops(QMediaPlayer::Infinite);
    connect(MediaPlayer1, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status != QMediaPlayer::EndOfMedia || !isVisible())
                    return;
                MediaPlayer1->setPosition(0);
                MediaPlayer1->play();
            });
    connect(MediaPlayer1, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &why) {
                // The guests still see the sale; the video is the shop's to mend.
                WriteDebugLog(QStringLiteral("second screen without video: ") + why);
                MediaPlayer1->stop();
            });
}

void Tshuangpingfom::startVideo()
{
    if (!MediaPlayer1)
        createPlayer();
    const QString file = videoFile();
    if (!QFile::exists(file)) {
        WriteDebugLog(QStringLiteral("second screen without video: no ") + file);
        MediaPlayer1->setSource(QUrl());
        return;
    }
    MediaPlayer1->setSource(QUrl::fromLocalFile(file));
    MediaPlayer1->play();
}

void Tshuangpingfom::refreshSale()
{
    QList<CustomerSaleLine> lines;
    try {
        lines = CustomerSale::read(Database::main(), CustomerSale::current());
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }
    fill(m_gridLines, lines);
    fill(m_grid2Lines, lines);
    for (QTableView *list : {grid, grid2}) {
        list->resizeColumnToContents(1);
        list->resizeColumnToContents(2);
    }
    const QString sum = QStringLiteral("合计  ") + CustomerSale::total(lines).toString(2);
    gridFooter->setText(sum);
    grid2Footer->setText(sum);
}

void CreateSecondScreen()
{
    if (!shuangpingfom)
        shuangpingfom = new Tshuangpingfom;
}

void FreeSecondScreen()
{
    delete std::exchange(shuangpingfom, nullptr);
}

void ShowSecondScreen(const QString &width, const QString &height)
{
    CreateSecondScreen();
    shuangpingfom->showFor(SecondScreenSize::chosen(width, height), GboolTakeAwayOpen);
}

void CloseSecondScreen()
{
    if (shuangpingfom)
        shuangpingfom->close();
}

bool SecondScreenVisible()
{
    return shuangpingfom && shuangpingfom->isVisible();
}
