#pragma once

#include <frontdesk/fastfood/deliveries.h>

#include <frontdesk/foundation/ui/globalform.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "送餐人选择": picks the deliverer of a delivery from the servicers (fwy). "确定" (or a double
 * touch on a row) closes accepted with the row's job number and name; "返回" closes without a
 * choice. The choice is read through chosen() after the show; PickDeliverer puts it where the
 * caller's tag says. One instance (scrxzfom) lives for the whole program.
 */
class Tscrxzfom : public GlobalForm<Tscrxzfom>
{
    Q_OBJECT
public:
    explicit Tscrxzfom(QWidget *parent = nullptr);

    QTableView *q = nullptr; // "工号", "姓名"
    QPushButton *bqd = nullptr; // "确定"
    QPushButton *bfh = nullptr; // "返回"

    void FormShow() override;
    void bqdClick();
    void bfhClick();

    /** Whether the last show ended with a deliverer chosen. */
    bool hasChoice() const { return m_hasChoice; }
    /** The deliverer chosen in the last show (empty without a choice). */
    const Deliverer &chosen() const { return m_chosen; }

private:
    QStandardItemModel *m_rows = nullptr;
    QVector<Deliverer> m_deliverers;
    Deliverer m_chosen;
    bool m_hasChoice = false;
};

/** The deliverer picker, created with the other global forms. */
extern Tscrxzfom *scrxzfom;

/** A form's deliverer fields: the name (edscr) and the job number (labfwybh). */
struct DelivererFields
{
    QLineEdit *edscr = nullptr;
    QLabel *labfwybh = nullptr;
};

/**
 * Names the fields that take the picker's choice for a caller tag (GstrDeliveryPickerCaller):
 * "" the delivery information form, "wlddscfom" the online delivery form. Each form names its
 * own as it is built; fields that are destroyed are forgotten.
 */
void SetDelivererFields(const QString &tag, DelivererFields fields);

/**
 * Shows the deliverer picker (creating it when there is none yet) for the caller that
 * GstrDeliveryPickerCaller names and writes the deliverer chosen, trimmed, into that caller's
 * fields; going back changes nothing. Whether a deliverer was chosen.
 */
bool PickDeliverer();
