#pragma once
// Remembers the signed-in window's size and position in the preferences
// store and gives them back on the next sign-in, in this run or a later
// one. Until something was saved, the window keeps the size rules' own
// size (the whole available area).

#include <QObject>
#include <QPointer>
#include <QString>

class QSettings;
class QWidget;

namespace varnel {

class ShellGeometry : public QObject {
  Q_OBJECT
public:
  // settings must outlive this object.
  ShellGeometry(QWidget &window, QSettings &settings, QObject *parent = nullptr);

  static QString key() { return QStringLiteral("window/shell_geometry"); }

  // The signed-in shell has just been sized: put the saved geometry back.
  void shellShown();
  // The shell is about to go (sign-out, window closing): save its geometry.
  // Nothing is saved unless the shell was shown, nor while full screen.
  void shellLeaving();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QWidget> m_window;
  QSettings &m_settings;
  bool m_shellShown = false;
};

} // namespace varnel
