/*
 * Reads and writes profile rows keyed by user_id: list pages through every row, fetch reads one by
 * user, and save chooses between insert and update by fetching first.
 */
#include "repositories/ProfileRepository.h"

#include "backend/RestQuery.h"
#include "repositories/ListPaging.h"

namespace varnel {

wire::Json ProfileRepository::Insert::toJson() const {
  // The two timestamps are never sent on insert.
  return wire::encodeExcept(profile, {"created_at", "updated_at"});
}

wire::Json ProfileRepository::Update::toJson() const {
  // user_id is also left out: it selects the row in the filter and is not rewritten.
  return wire::encodeExcept(profile, {"user_id", "created_at", "updated_at"});
}

ProfileRepository::ProfileRepository(BackendClient &client, QString table)
    : m_client(&client), m_table(std::move(table)) {}

QCoro::Task<QList<Profile>> ProfileRepository::list() const {
  // Profiles may have no name: those come last, by user.
  RestQuery query = m_client->from(m_table);
  query.select(QStringLiteral("*"));
  // By name ascending; the name may be null, and user_id is the unique tiebreaker.
  QList<Profile> rows = co_await repo::readAll<Profile>(
      std::move(query), repo::PageOrder{QStringLiteral("nome"), true, true, QStringLiteral("user_id")}, {});
  co_return rows;
}

QCoro::Task<std::optional<Profile>> ProfileRepository::fetch(QUuid userId) const {
  RestQuery query = m_client->from(m_table);
  query.select(QStringLiteral("*")).eq(QStringLiteral("user_id"), wire::uuidText(userId));
  // When several rows match, only the first is returned.
  const QList<Profile> rows = co_await query.executeDecoding<QList<Profile>>();
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return std::optional<Profile>(rows.first());
}

QCoro::Task<void> ProfileRepository::create(Profile profile) const {
  RestQuery query = m_client->from(m_table);
  query.insert(Insert{std::move(profile)});
  co_await query.execute();
}

QCoro::Task<void> ProfileRepository::update(Profile profile) const {
  const QString id = wire::uuidText(profile.userId);
  RestQuery query = m_client->from(m_table);
  query.update(Update{std::move(profile)}).eq(QStringLiteral("user_id"), id);
  co_await query.execute();
}

QCoro::Task<void> ProfileRepository::save(Profile profile) const {
  // An absent row leads to create. An error from fetch propagates before anything is written.
  const std::optional<Profile> existing = co_await fetch(profile.userId);
  if (existing)
    co_await update(std::move(profile));
  else
    co_await create(std::move(profile));
}

} // namespace varnel
