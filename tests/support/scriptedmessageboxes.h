#pragma once

#include <frontdesk/foundation/ui/messageboxes.h>

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <ostream>

/**
 * Answers every message box while it lives, instead of a window, and records what was shown.
 * Yes/no boxes take the queued answers in order, then the default answer; the other boxes
 * take no answer. Installs itself on construction and puts the previous responder back when
 * destroyed.
 *
 *     ScriptedMessageBoxes boxes;
 *     boxes.queueAnswers({1, 0});          // "确定", then "取消"
 *     form.btnOkClick();
 *     EXPECT_EQ(boxes.texts(), QStringList{"..."});
 */
class ScriptedMessageBoxes : public MessageBoxResponder
{
public:
    struct Shown
    {
        MessageBoxKind kind;
        QString caption;
        QString text;
    };

    explicit ScriptedMessageBoxes(int defaultAnswer = 1);
    ~ScriptedMessageBoxes() override;

    ScriptedMessageBoxes(const ScriptedMessageBoxes &) = delete;
    ScriptedMessageBoxes &operator=(const ScriptedMessageBoxes &) = delete;

    /** Answers for the next yes/no boxes: non-zero "确定", 0 "取消". */
    void queueAnswer(int answer);
    void queueAnswers(const QList<int> &answers);
    void setDefaultAnswer(int answer);
    /** Queued answers that no box has taken yet. */
    int pendingAnswers() const;

    const QList<Shown> &shown() const;
    /** The texts of every box shown, in order. */
    QStringList texts() const;
    /** The texts of the boxes of one kind. */
    QStringList texts(MessageBoxKind kind) const;
    void clear();

    int respond(MessageBoxKind kind, const QString &caption, const QString &text) override;

private:
    MessageBoxResponder *m_previous = nullptr;
    int m_defaultAnswer;
    QQueue<int> m_answers;
    QList<Shown> m_shown;
};

/** Readable kinds in failure messages. */
void PrintTo(MessageBoxKind kind, std::ostream *out);
