/*
 * Gives buttons and menu items the prominent and destructive looks. A button gets a whole style
 * sheet per call, replacing any sheet it had. A menu item is instead listed by its text in a
 * property on its menu. One shared proxy style reads that list while painting and recolours the
 * matching items; the item's icon is tinted once, when it is marked.
 */
#include "ui/ButtonStyles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionMenuItem>

namespace varnel {

namespace {

const QColor kDestructive(0xd7, 0x00, 0x15);
// Dynamic property on a QMenu holding the texts of its destructive items; styleDestructive(menu,
// action) appends to it and drawControl reads it.
const char *const kDestructiveTexts = "varnelDestructiveItems";

// A menu's items cannot be coloured one by one through style sheets; this
// style paints the items whose texts the menu lists as destructive in red.
class DestructiveItemStyle : public QProxyStyle {
public:
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    // Items are matched by text, so any item in the menu whose text equals a listed one is painted
    // red too; a selected item is drawn unchanged so the highlight colours stay.
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element == CE_MenuItem && item && widget && !(item->state & State_Selected) &&
        widget->property(kDestructiveTexts).toStringList().contains(item->text)) {
      QStyleOptionMenuItem red = *item;
      // Only the Active and Inactive groups change, so a disabled item keeps its disabled colours.
      for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        red.palette.setColor(QPalette::Active, role, kDestructive);
        red.palette.setColor(QPalette::Inactive, role, kDestructive);
      }
      QProxyStyle::drawControl(element, &red, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

QStyle *destructiveItemStyle() {
  // One style serves every menu. It is parented to the application because QWidget::setStyle does
  // not take ownership. The QPointer lets a new one be made if that one is destroyed.
  static QPointer<DestructiveItemStyle> style;
  if (!style) {
    style = new DestructiveItemStyle;
    style->setParent(qApp);
  }
  return style;
}

QIcon tinted(const QIcon &icon, const QColor &color) {
  if (icon.isNull())
    return icon;
  QPixmap pixmap = icon.pixmap(16, 16);
  QPainter painter(&pixmap);
  // SourceIn keeps the 16×16 pixmap's alpha and gives every visible pixel the one colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  painter.end();
  return QIcon(pixmap);
}

} // namespace

void styleProminent(QPushButton *button) {
  button->setProperty("prominent", true);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
                     " border-radius: 6px; padding: 5px 12px; font-weight: bold; }"
                     "QPushButton:focus { border: 2px solid palette(dark); }"
                     "QPushButton:pressed { background: palette(dark); }"
                     "QPushButton:disabled { background: palette(midlight); color: palette(mid); }"));
}

void styleDestructive(QPushButton *button) {
  button->setProperty("destructive", true);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: #d70015; color: white; border: none; border-radius: 6px;"
                     " padding: 5px 12px; font-weight: bold; }"
                     "QPushButton:focus { border: 2px solid #7a000c; }"
                     "QPushButton:pressed { background: #a50010; }"));
}

void styleDestructive(QMenu *menu, QAction *action) {
  action->setProperty("destructive", true);
  action->setIcon(tinted(action->icon(), kDestructive));
  QStringList texts = menu->property(kDestructiveTexts).toStringList();
  texts << action->text();
  menu->setProperty(kDestructiveTexts, texts);
  menu->setStyle(destructiveItemStyle());
}

} // namespace varnel
