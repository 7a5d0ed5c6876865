/*
 * Sends each ShowModal call through one replaceable hook kept in a function-local static. With no
 * hook set, the dialog's own exec() runs, and the scoped class puts the previous hook back.
 */
#include "showmodal.h"

#include <QDialog>

#include <utility>

namespace {

ShowModalHook &currentHook()
{
    static ShowModalHook hook;
    return hook;
}

} // namespace

int ShowModal(QDialog *dialog)
{
    if (!dialog)
        return 0;
    // Copied: the hook may replace itself while it runs.
    const ShowModalHook hook = currentHook();
    if (hook)
        return hook(dialog);
    return dialog->exec();
}

ShowModalHook setShowModalHook(ShowModalHook hook)
{
    // The old hook is returned so the caller can restore it.
    return std::exchange(currentHook(), std::move(hook));
}

ScopedShowModalHook::ScopedShowModalHook(ShowModalHook hook)
    : m_previous(setShowModalHook(std::move(hook)))
{ }

ScopedShowModalHook::~ScopedShowModalHook()
{
    setShowModalHook(std::move(m_previous));
}
