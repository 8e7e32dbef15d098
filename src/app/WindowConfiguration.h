#pragma once
// How the main window is sized for each state of the root switch.

#include <QRect>
#include <QSize>

class QWidget;

namespace varnel {

inline constexpr QSize loginWindowSize{520, 460};
inline constexpr QSize shellMinimumSize{1180, 760};

// A rectangle of size centred on available (origin = centre minus half the size).
QRect centredRect(const QRect &available, const QSize &size);

// The signed-in shell's minimum: 1180 × 760, cut down where the screen's
// available area, less chrome (what the window adds around the shell: its
// frame and menu bar), is smaller, so that a laptop screen of 1366 × 768
// under a panel still shows the whole shell.
QSize fittedShellMinimum(const QSize &available, const QSize &chrome);

// Signed out: title "Login", minimum and size 520 × 460, centred on the
// screen's available area (only resized when the window is on no screen).
// Signed in: the shell's minimum (fittedShellMinimum, also given to shell
// when there is one), the whole available area, full screen allowed.
void configureWindow(QWidget &window, bool signedIn, QWidget *shell = nullptr);

} // namespace varnel
