#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QVideoSink;

/** The surface of the advertising video: paints the sink's latest frame over its whole area. */
class VideoPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPanel(QWidget *parent = nullptr);
    /** The sink the player draws into, made on the first call. */
    QVideoSink *sink();
    /** Frames painted since the panel was made. */
    int frameCount() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoSink *m_sink = nullptr;
    QImage m_frame;
    int m_frames = 0;
};

/**
 * The customer second screen: a borderless window right of the primary screen, the video
 * sp.wmv of the program folder looping on the left and the current sale (CustomerSale) with
 * its total on the right, refreshed after each change. Not modal, and never blocked by the
 * till's modal screens: its "关闭" answers over any of them. Created once at start-up
 * (shuangpingfom).
 */
class Tshuangpingfom : public QWidget
{
    Q_OBJECT
public:
    explicit Tshuangpingfom(QWidget *parent = nullptr);
    ~Tshuangpingfom() override;

    /**
     * The requester's show: the cream list (grid) while the fast-food screen is visible, else
     * grid2; sized, placed right of the primary screen, top 0, and the video started. With no
     * second screen it says so and shows nothing (false).
     */
    bool showFor(const QSize &size, bool fastFoodVisible);
    /**
     * Where the screen shows: right of the primary screen, at the left of the primary's width,
     * when a second screen is there; else nowhere (an empty rectangle), as it would cover the
     * till.
     */
    static QRect placement(const QSize &size, const QRect &primary, const QList<QRect> &screens);

    /** Reloads both lists from the current sale. */
    void refreshSale();

    VideoPanel *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    QTableView *grid = nullptr;
    QTableView *grid2 = nullptr;
    QLabel *gridFooter = nullptr;
    QLabel *grid2Footer = nullptr;
    /** Closes the screen by touch. */
    QPushButton *btnClose = nullptr;
    /** Made when the screen first shows. */
    QMediaPlayer *MediaPlayer1 = nullptr;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createPlayer();
    void startVideo();

    QStandardItemModel *m_gridLines = nullptr;
    QStandardItemModel *m_grid2Lines = nullptr;
};

extern Tshuangpingfom *shuangpingfom;

void CreateSecondScreen();
void FreeSecondScreen();
/** Shows the second screen in the chosen size (texts of the size boxes). */
void ShowSecondScreen(const QString &width, const QString &height);
void CloseSecondScreen();
bool SecondScreenVisible();
