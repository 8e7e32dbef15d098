#include "app/VarnelApp.h"
#include "backend/HeapTuning.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  // The visit list reads replies of many megabytes on every reload; keeping
  // the freed heap spares each reload the cost of growing it again.
  varnel::tuneHeapForLargeReplies();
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
