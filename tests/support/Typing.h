#pragma once
// Typing into a line edit as a user does: a key press per character, so the
// field's own key handling (and the screen's reaction to each keystroke)
// runs. Characters outside ASCII, which QTest cannot press, are inserted.

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace varnel::test {

inline void typeInto(QLineEdit *field, const QString &text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(field, c.toLatin1());
    else
      field->insert(QString(c));
  }
}

} // namespace varnel::test
