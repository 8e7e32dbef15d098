#pragma once
// A bordered multi-line field that grows with its text from two to five
// lines, then scrolls. Like the report editor it replaces its content only
// when the bound text differs.

#include <QPlainTextEdit>

namespace varnel {

class ParticipantesField : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int kMinLines = 2;
  static constexpr int kMaxLines = 5;

  explicit ParticipantesField(QWidget *parent = nullptr);

  void setText(const QString &text);
  // The lines the field is sized for now, between kMinLines and kMaxLines.
  int shownLines() const { return m_lines; }

signals:
  void textEdited(const QString &text);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void fitHeight();

  bool m_updating = false;
  int m_lines = kMinLines;
};

} // namespace varnel
