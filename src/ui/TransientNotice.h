#pragma once
// A short notice at the foot of a window that goes away by itself: for what
// goes on after the sheet that started it was left (a save still on its way).
// It never takes the focus and blocks nothing.

#include <QLabel>

namespace varnel {

class TransientNotice : public QLabel {
  Q_OBJECT
public:
  static constexpr int kShownMs = 6000;

  // Shows text over window (any widget of it) and returns the notice, which
  // deletes itself after kShownMs.
  static TransientNotice *show(QWidget *window, const QString &text);

private:
  TransientNotice(const QString &text, QWidget *window);
  void place();
  bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace varnel
