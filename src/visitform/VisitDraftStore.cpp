/*
 * Keeps the visit drafts of one user, one JSON file per key under root/userId. Keys are checked
 * before they become file names; writes go through QSaveFile, so the target is replaced only on
 * commit, with folder and file limited to the owner. newest scans the folder and returns the
 * readable draft with the latest savedAt. A null user id makes every method do nothing or return
 * nothing.
 */
#include "visitform/VisitDraftStore.h"

#include "model/WireCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

constexpr int kFormatVersion = 1;
const QString kSuffix = QStringLiteral(".json");

QByteArray encode(const VisitDraft &draft) {
  wire::Json j = wire::Json::object();
  j["version"] = kFormatVersion;
  // Saved as UTC with milliseconds; decode reads it back with the same format.
  j["saved_at"] = draft.savedAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
  j["persisted"] = draft.persisted;
  j["visit"] = wire::encodeObject(draft.visit);
  // The cliente key is left out when no customer was picked.
  if (draft.cliente)
    j["cliente"] = wire::encodeObject(*draft.cliente);
  return QByteArray::fromStdString(j.dump());
}

std::optional<VisitDraft> decode(const QByteArray &bytes) {
  try {
    const nlohmann::json j = nlohmann::json::parse(bytes.toStdString());
    if (!j.is_object() || j.value("version", 0) != kFormatVersion || !j.contains("visit"))
      return std::nullopt;
    VisitDraft draft;
    draft.visit = wire::decodeSingle<AtendimentoExterno>(QByteArray::fromStdString(j.at("visit").dump()));
    if (j.contains("cliente") && j.at("cliente").is_object())
      draft.cliente = wire::decodeSingle<Cliente>(QByteArray::fromStdString(j.at("cliente").dump()));
    // A missing persisted flag reads as false; a missing or unreadable saved_at gives an invalid
    // time.
    draft.persisted = j.value("persisted", false);
    draft.savedAt =
        QDateTime::fromString(QString::fromStdString(j.value("saved_at", std::string())), Qt::ISODateWithMs);
    return draft;
  } catch (...) {
    // A draft from a damaged file is no draft.
    return std::nullopt;
  }
}

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

VisitDraftStore::VisitDraftStore(QUuid userId, QString root) : m_userId(userId), m_root(std::move(root)) {}

QString VisitDraftStore::defaultRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/drafts");
}

QString VisitDraftStore::keyFor(const AtendimentoExterno &visit, bool persisted) {
  // Lower case without braces, so one visit always maps to the same file.
  return persisted ? visit.id.toString(QUuid::WithoutBraces).toLower() : newVisitKey();
}

bool VisitDraftStore::isValidKey(const QString &key) {
  // Keys become file names: only "novo" or a visit id, never a path.
  return key == newVisitKey() || !QUuid::fromString(key).isNull();
}

QString VisitDraftStore::folder() const { return m_root + QLatin1Char('/') + m_userId.toString(QUuid::WithoutBraces); }

QString VisitDraftStore::pathFor(const QString &key) const { return folder() + QLatin1Char('/') + key + kSuffix; }

bool VisitDraftStore::write(const QString &key, const VisitDraft &draft) const {
  if (m_userId.isNull() || !isValidKey(key))
    return false;
  const QString dir = folder();
  // Any failed step returns false and leaves an existing file for that key as it was.
  if (!QDir().mkpath(dir))
    return false;
  // The folder is the user's alone, also when it was made before.
  if (!QFile::setPermissions(dir, kOwnerOnlyFolder))
    return false;
  QSaveFile file(pathFor(key));
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // The temporary file is the user's alone before anything is written to it.
  if (!file.setPermissions(kOwnerOnlyFile))
    return false;
  const QByteArray bytes = encode(draft);
  if (file.write(bytes) != bytes.size()) {
    // cancelWriting drops the temporary file, so a short write never replaces the old draft.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::optional<VisitDraft> VisitDraftStore::read(const QString &key) const {
  if (m_userId.isNull() || !isValidKey(key))
    return std::nullopt;
  QFile file(pathFor(key));
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return decode(file.readAll());
}

void VisitDraftStore::remove(const QString &key) const {
  if (m_userId.isNull() || !isValidKey(key))
    return;
  QFile::remove(pathFor(key));
}

std::optional<std::pair<QString, VisitDraft>> VisitDraftStore::newest() const {
  if (m_userId.isNull())
    return std::nullopt;
  std::optional<std::pair<QString, VisitDraft>> found;
  const QDir dir(folder());
  // completeBaseName turns "x.json" into "x"; files whose name is not a valid key, or that cannot
  // be read or decoded, are skipped.
  for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files)) {
    const QString key = info.completeBaseName();
    if (!isValidKey(key))
      continue;
    std::optional<VisitDraft> draft = read(key);
    // Only a strictly later savedAt replaces the current pick, so on equal times the file listed
    // first wins.
    if (draft && (!found || draft->savedAt > found->second.savedAt))
      found = std::pair{key, std::move(*draft)};
  }
  return found;
}

} // namespace varnel
