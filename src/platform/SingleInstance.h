#pragma once
// One running program per user. The first start listens on a local socket
// in the user's private runtime folder; a later start finds it there, asks
// the running program to show its window, and leaves.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace varnel {

class SingleInstance : public QObject {
  Q_OBJECT
public:
  explicit SingleInstance(QString socketName, QObject *parent = nullptr);

  // The socket of the signed-in user: in $XDG_RUNTIME_DIR (private to the
  // user), else a name of the user's own in the temporary folder.
  static QString defaultSocketName();

  // True when this process is the first: it now listens and emits
  // activationRequested() whenever a later start asks. False when another
  // process answered and has been asked to show its window. A socket left
  // behind by a program that crashed is removed, not obeyed.
  bool claim();
  bool isListening() const { return m_server.isListening(); }

signals:
  void activationRequested();

private:
  bool askRunningInstance();

  QString m_socketName;
  QLocalServer m_server;
};

} // namespace varnel
