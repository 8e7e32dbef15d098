// GoogleTest inside a QApplication, so tasks, timers and widgets work.
#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // What the program keeps in the data folder (the visit form's drafts)
  // goes to a folder of this run, never to the user's own; a test that needs
  // a clean folder per case sets its own.
  QTemporaryDir dataFolder;
  qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
  QApplication::setOrganizationDomain(QStringLiteral("test.varnel.app"));
  QApplication::setApplicationName(QStringLiteral("varnel-tests"));
  // As the program does at start-up.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
