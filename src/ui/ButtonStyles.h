#pragma once
// The looks the screens share besides the plain one: prominent (the
// screen's main action, filled with the accent colour) and destructive (an
// action that archives or removes, in red) for buttons and menu items.

class QAction;
class QMenu;
class QPushButton;

namespace varnel {

void styleProminent(QPushButton *button);
void styleDestructive(QPushButton *button);
// Draws action's text and icon in red in menu (until selected, when the
// highlight's colours keep it readable).
void styleDestructive(QMenu *menu, QAction *action);

} // namespace varnel
