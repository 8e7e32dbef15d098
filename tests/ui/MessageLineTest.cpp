// The error and success line: a long, many-line text (a server's whole HTML
// error page) keeps to one line at the width it is given, the form under it
// stays where it was, and the whole text is a hover or a copy away.

#include "ui/MessageLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// A 500 answered with an HTML page: some 5,000 characters over many lines.
QString htmlErrorPage() {
  QString page = QStringLiteral("Erro ao salvar: Status Code: 500 Body: <html>\n<head><title>500 Internal Server "
                                "Error</title></head>\n<body>\n");
  while (page.size() < 5000)
    page += QStringLiteral("<p>upstream timed out while reading the response header from the server</p>\n");
  return page + QStringLiteral("</body>\n</html>\n");
}

// A form: the line above a field, in a window of a fixed size.
class MessageLineInForm : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(600, 300);
    auto *layout = new QVBoxLayout(&window);
    line = new MessageLine(MessageLine::Tone::Error, &window);
    field = new QLineEdit(&window);
    layout->addWidget(line);
    layout->addWidget(field);
    layout->addStretch(1);
    window.show();
  }

  void settle() {
    window.layout()->activate();
    QApplication::processEvents();
  }

  QWidget window;
  MessageLine *line = nullptr;
  QLineEdit *field = nullptr;
};

TEST_F(MessageLineInForm, ALongManyLineTextKeepsToOneLineAndMovesNothing) {
  line->setMessage(QStringLiteral("Erro ao salvar: sem rede"));
  settle();
  EXPECT_EQ(line->shownText(), QStringLiteral("Erro ao salvar: sem rede"));
  const int oneLine = line->height();
  const int fieldTop = field->y();

  const QString page = htmlErrorPage();
  line->setMessage(page);
  settle();
  EXPECT_EQ(line->height(), oneLine);
  EXPECT_LT(line->height(), 2 * line->fontMetrics().height());
  EXPECT_EQ(field->y(), fieldTop);
  EXPECT_EQ(window.width(), 600);
  EXPECT_LE(line->width(), window.width());

  // Shown cut on one line; whole everywhere else.
  const QString shown = line->shownText();
  EXPECT_FALSE(shown.contains(u'\n'));
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Erro ao salvar: Status Code: 500 Body: <html> <head>")));
  EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());
  EXPECT_EQ(line->text(), page);
  EXPECT_EQ(line->toolTip(), page);

  // No message: hidden, and no tooltip left behind.
  line->setMessage(std::nullopt);
  EXPECT_FALSE(line->isVisible());
  EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(MessageLineInForm, TheContextMenuAndCtrlCCopyTheWholeText) {
  const QString page = htmlErrorPage();
  line->setMessage(page);
  settle();
  QGuiApplication::clipboard()->clear();

  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(line, &event);
  auto *menu = line->findChild<QMenu *>(QStringLiteral("messageMenu"));
  ASSERT_NE(menu, nullptr);
  auto *copy = menu->findChild<QAction *>(QStringLiteral("copyMessage"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Copiar"));
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
  menu->close();

  // Clicked, the line takes Ctrl+C; Tab never stops on it.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
  EXPECT_FALSE(line->focusPolicy() & Qt::TabFocus);
}

} // namespace
