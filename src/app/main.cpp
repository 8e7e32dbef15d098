#include "app/VarnelApp.h"
#include "backend/HeapTuning.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  // The visit list reads replies of many megabytes on every reload; keeping
  // the freed heap spares each reload the cost of growing it again.
  varnel::tuneHeapForLargeReplies();
  QApplication application(argc, argv);
  varnel::VarnelApp::setUpApplication();
  varnel::VarnelApp app;
  app.start();
  return application.exec();
}
