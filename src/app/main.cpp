#include "app/VarnelApp.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  varnel::VarnelApp::setUpApplication();
  // A second start raises the running window and leaves.
  varnel::SingleInstance instance(varnel::SingleInstance::defaultSocketName());
  if (!instance.claim())
    return 0;
  varnel::VarnelApp app;
  QObject::connect(&instance, &varnel::SingleInstance::activationRequested, &app, &varnel::VarnelApp::raiseWindow);
  app.start();
  return application.exec();
}
