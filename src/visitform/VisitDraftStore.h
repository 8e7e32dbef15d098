#pragma once
// Drafts of the visit form on disk: what was typed in a visit and not yet
// stored on the back-end, kept so that a crash, a kill or an ended session
// loses nothing. Each signed-in user has a folder of their own (named by the
// user's id, mode 0700) under the program's data folder; each draft is one
// file (mode 0600), written whole or not at all. A never-saved visit is the
// draft "novo"; a visit already stored keeps its edits under its id.
// Drafts hold the visit's fields and the chosen customer only: no token and
// no password ever goes into one.

#include "model/AtendimentoExterno.h"
#include "model/Cliente.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace varnel {

struct VisitDraft {
  AtendimentoExterno visit;
  std::optional<Cliente> cliente;
  // The visit is already on the back-end: saving the draft updates it.
  bool persisted = false;
  // When the draft was written.
  QDateTime savedAt;
};

class VisitDraftStore {
public:
  // root: the folder that holds every user's folder.
  explicit VisitDraftStore(QUuid userId, QString root = defaultRoot());

  // The "drafts" folder in the program's local data location.
  static QString defaultRoot();
  static QString newVisitKey() { return QStringLiteral("novo"); }
  // The key of a visit's draft: "novo" until it is stored, then its id.
  static QString keyFor(const AtendimentoExterno &visit, bool persisted);

  QString folder() const;
  QString pathFor(const QString &key) const;

  // False when the folder or the file could not be written; an earlier
  // draft under the same key then stays as it was.
  bool write(const QString &key, const VisitDraft &draft) const;
  // None when there is no such draft or it cannot be read.
  std::optional<VisitDraft> read(const QString &key) const;
  void remove(const QString &key) const;
  // The most recently written draft of this user, with its key.
  std::optional<std::pair<QString, VisitDraft>> newest() const;

private:
  static bool isValidKey(const QString &key);

  QUuid m_userId;
  QString m_root;
};

} // namespace varnel
