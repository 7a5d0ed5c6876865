#pragma once

#include <functional>

class QDialog;

/** Replaces the modal show of every form; returns what the form's exec() would return. */
using ShowModalHook = std::function<int(QDialog *)>;

/**
 * Shows a form modally (QDialog::exec) and returns its result. Every modal show of the front
 * desk goes through here, so a test can intercept it with setShowModalHook().
 * A null dialog gives 0.
 */
int ShowModal(QDialog *dialog);

/** Installs a hook (an empty one restores the real exec); returns the previous hook. */
ShowModalHook setShowModalHook(ShowModalHook hook);

/** Installs a hook for its lifetime and puts the previous one back afterwards. */
class ScopedShowModalHook
{
public:
    explicit ScopedShowModalHook(ShowModalHook hook);
    ~ScopedShowModalHook();

    ScopedShowModalHook(const ScopedShowModalHook &) = delete;
    ScopedShowModalHook &operator=(const ScopedShowModalHook &) = delete;

private:
    ShowModalHook m_previous;
};
