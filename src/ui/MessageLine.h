#pragma once
// One line of feedback under a screen's header or a form's title: a failure
// in red or a success message in green. Hidden while there is no text.
//
// It always takes one line: a longer text (a server's whole error page, say)
// is shown up to the line's width with "…", never pushing the screen around.
// The whole text stays in text(), in the tooltip, for screen readers, and is
// copied by the context menu's "Copiar" or by Ctrl+C once the line is clicked.

#include <QLabel>

#include <optional>

namespace varnel {

class MessageLine : public QLabel {
  Q_OBJECT
public:
  enum class Tone { Error, Success };
  // The callout text size relative to the body text (16 to 17 points).
  static constexpr qreal kCalloutScale = 16.0 / 17.0;

  explicit MessageLine(Tone tone, QWidget *parent = nullptr);

  Tone tone() const { return m_tone; }
  void setMessage(const std::optional<QString> &message);

  // What the line shows at its present width: the text on one line (line
  // breaks and runs of blanks as one space), cut with "…" when longer.
  QString shownText() const;
  // Puts the whole text on the clipboard.
  void copyToClipboard() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  int lineHeight() const;

  Tone m_tone;
};

} // namespace varnel
