/*
 * Text field whose fixed height follows its wrapped line count, clamped to kMinLines..kMaxLines.
 * Every textChanged refits the height and emits textEdited, except while setText sets m_updating
 * around setPlainText. Resizing refits too, since the width changes the wrapping.
 */
#include "visitform/ParticipantesField.h"

#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace varnel {

ParticipantesField::ParticipantesField(QWidget *parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("participantes"));
  setPlaceholderText(QStringLiteral("Nome das pessoas que participaram"));
  setAccessibleName(QStringLiteral("Participantes"));
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    if (!m_updating)
      emit textEdited(toPlainText());
  });
  fitHeight();
}

void ParticipantesField::setText(const QString &text) {
  if (toPlainText() == text)
    return;
  m_updating = true;
  setPlainText(text);
  m_updating = false;
}

void ParticipantesField::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  fitHeight();
}

void ParticipantesField::fitHeight() {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout *layout = block.layout();
    // A block without laid-out lines, such as an empty one, still counts as one line.
    lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
  }
  m_lines = std::clamp(lines, kMinLines, kMaxLines);
  // Example: line spacing 16, three lines, margin 4 and frame 1 give 48 + 8 + 2 = 58 pixels.
  const int height =
      fontMetrics().lineSpacing() * m_lines + 2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth();
  if (this->height() != height)
    setFixedHeight(height);
}

} // namespace varnel
