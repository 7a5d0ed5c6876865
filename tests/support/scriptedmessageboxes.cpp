/*
 * Stands in as the message box responder while it lives, recording every box shown. Yes/no boxes
 * are answered from a first-in first-out queue, then from the default answer once the queue is
 * empty. The constructor installs the object and keeps the responder it replaced, which the
 * destructor puts back, so nested instances restore correctly only when destroyed in reverse
 * order.
 */
#include "scriptedmessageboxes.h"

ScriptedMessageBoxes::ScriptedMessageBoxes(int defaultAnswer)
    : m_previous(setMessageBoxResponder(this))
    , m_defaultAnswer(defaultAnswer)
{ }

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    setMessageBoxResponder(m_previous);
}

void ScriptedMessageBoxes::queueAnswer(int answer)
{
    m_answers.enqueue(answer);
}

void ScriptedMessageBoxes::queueAnswers(const QList<int> &answers)
{
    for (int answer : answers)
        m_answers.enqueue(answer);
}

void ScriptedMessageBoxes::setDefaultAnswer(int answer)
{
    m_defaultAnswer = answer;
}

int ScriptedMessageBoxes::pendingAnswers() const
{
    return int(m_answers.size());
}

const QList<ScriptedMessageBoxes::Shown> &ScriptedMessageBoxes::shown() const
{
    return m_shown;
}

QStringList ScriptedMessageBoxes::texts() const
{
    QStringList result;
    for (const Shown &box : m_shown)
        result.append(box.text);
    return result;
}

QStringList ScriptedMessageBoxes::texts(MessageBoxKind kind) const
{
    QStringList result;
    for (const Shown &box : m_shown) {
        if (box.kind == kind)
            result.append(box.text);
    }
    return result;
}

void ScriptedMessageBoxes::clear()
{
    m_shown.clear();
    // Answers still queued are dropped too, so later boxes get the default.
    m_answers.clear();
}

int ScriptedMessageBoxes::respond(MessageBoxKind kind, const QString &caption, const QString &text)
{
    m_shown.append({kind, caption, text});
    // Other kinds are recorded but take no queued answer and return 0.
    if (kind != MessageBoxKind::YesNo)
        return 0;
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.dequeue();
}

void PrintTo(MessageBoxKind kind, std::ostream *out)
{
    switch (kind) {
    case MessageBoxKind::Information:
        *out << "Information";
        return;
    case MessageBoxKind::YesNo:
        *out << "YesNo";
        return;
    case MessageBoxKind::System:
        *out << "System";
        return;
    }
}
