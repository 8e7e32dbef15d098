/*
 * Exercises each repository against a local backend and cross-checks the results with raw SQL on
 * the same database. SetUp resets the shared backend, opens a fresh connection and signs in as the
 * admin, so every test starts from an empty dataset with an authenticated client whose `c->client`
 * all repositories share. Each test writes through a repository, reads back through the same
 * repository, and where the stored form matters queries the tables directly through
 * `backend.sqlValue` or `count()`.
 */
#include "Connection.h"

#include "model/LocationText.h"

#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/CatalogRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ProfileRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"

using namespace varnel;
using namespace varnel::test;

namespace {

class RepositoryFlow : public ::testing::Test {
protected:
  // One backend instance serves the whole process, so rows from an earlier test stay until SetUp's
  // `reset()` clears them.
  LocalBackend &backend = LocalBackend::shared();
  std::unique_ptr<Connection> c;

  void SetUp() override {
    backend.reset();
    // The connection is created after the reset and signed in before any repository call, so every
    // repository built on `c->client` sends requests under this admin session.
    c = std::make_unique<Connection>(backend);
    c->signIn(backend.adminEmail(), backend.adminPassword());
  }

  // Returns the count as text, e.g. "2". `table` and `where` are pasted into the SQL as they are,
  // so callers pass literal test strings only.
  std::string count(const std::string &table, const std::string &where = "true") {
    return backend.sqlValue("select count(*) from public." + table + " where " + where);
  }
};

// Keeps the rows' order, so comparing against a QStringList also checks the order in which
// `list()` returns rows.
template <class R> QStringList descriptions(const QList<R> &rows) {
  QStringList out;
  for (const R &r : rows)
    out.push_back(r.descricao);
  return out;
}

} // namespace

TEST_F(RepositoryFlow, CatalogCreateUpdateArchive) {
  ObjetivoRepository repo(c->client);
  Objetivo venda;
  venda.id = QUuid::createUuid();
  venda.descricao = QStringLiteral("Venda");
  Objetivo assist;
  assist.id = QUuid::createUuid();
  // Parentheses, commas, dots and quotes carry meaning in filter syntax, so this description
  // checks that search text is matched literally.
  assist.descricao = QStringLiteral("Assistência (pós-venda), nível 1.5 \"extra\"");
  await(repo.create(venda));
  await(repo.create(assist));
  // The expected order puts "Assistência…" before "Venda", which is alphabetical order by
  // descricao.
  EXPECT_EQ(descriptions(await(repo.list())), (QStringList{assist.descricao, venda.descricao}));

  // Filter syntax in the search text is matched as text.
  EXPECT_EQ(descriptions(await(repo.list(QStringLiteral("(pós-venda), nível 1.5 \"")))), QStringList{assist.descricao});
  // Surrounding spaces are dropped and case is ignored: "VEND" matches inside "Venda" and inside
  // "pós-venda".
  EXPECT_EQ(descriptions(await(repo.list(QStringLiteral(" VEND ")))), (QStringList{assist.descricao, venda.descricao}));
  // If the comma were parsed, this text would split into "venda" plus an extra condition. Because
  // no description contains the whole text, the list is empty.
  EXPECT_TRUE(await(repo.list(QStringLiteral("venda,descricao.neq.x"))).isEmpty());
  Objetivo caminho;
  caminho.id = QUuid::createUuid();
  caminho.descricao = QStringLiteral("Pasta C:\\Fotos");
  await(repo.create(caminho));
  // The lower-case "c:\f" finds "C:\Fotos", so a backslash is matched as a plain character. The
  // row is archived right after so it does not affect the final list.
  EXPECT_EQ(descriptions(await(repo.list(QStringLiteral("c:\\f")))), QStringList{caminho.descricao});
  await(repo.archive(caminho.id));

  venda.descricao = QStringLiteral("Venda direta");
  await(repo.update(venda));
  await(repo.archive(assist.id));
  EXPECT_EQ(descriptions(await(repo.list())), QStringList{QStringLiteral("Venda direta")});
  // Archiving sets deleted_at instead of removing the row. The two archived rows, caminho and
  // assist, give "2".
  EXPECT_EQ(count("objetivo", "deleted_at is not null"), "2");
}

TEST_F(RepositoryFlow, ClientWritesSearchAndFetchByIds) {
  ClienteRepository repo(c->client);
  Cliente ana;
  ana.id = QUuid::createUuid();
  ana.nomeRazao = QStringLiteral("Agropecuária Silva Ltda");
  ana.nomeFantasia = QStringLiteral("FAZENDA ANA");
  ana.cpf = QStringLiteral("123.456.789-09");
  ana.cep = QStringLiteral("13000-000");
  ana.email = QStringLiteral("ana@fazenda.com");
  await(repo.create(ana));
  // The CPF is stored as digits only ("123.456.789-09" becomes "12345678909"), while the CEP keeps
  // its hyphen.
  EXPECT_EQ(backend.sqlValue("select cpf || ' ' || cep from public.cliente"), "12345678909 13000-000");

  Cliente bia;
  bia.id = QUuid::createUuid();
  bia.nomeRazao = QStringLiteral("Bia, Irmãos & Cia (Matriz)");
  await(repo.create(bia));

  EXPECT_EQ(await(repo.list(QStringLiteral("ana"))).size(), 1);
  const auto found = await(repo.list(QStringLiteral("Irmãos & Cia (Matriz")));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].id, bia.id);

  ana.email.reset();
  ana.telefone = QStringLiteral("(19) 3333-0000");
  await(repo.update(ana));
  // Resetting `email` and then calling update leaves the stored email unchanged, so an unset
  // optional field is not written. The new telefone selects that row.
  EXPECT_EQ(backend.sqlValue("select email from public.cliente where telefone is not null"), "ana@fazenda.com");

  await(repo.archive(bia.id));
  EXPECT_EQ(await(repo.list()).size(), 1);

  // The visit list asks for the customers of all its visits at once.
  QList<QUuid> ids;
  // The id list has 403 entries: 400 random ids, ana inserted at index 200, the archived bia, and
  // ana again. Exactly one row comes back, so unknown ids are ignored, archived rows are excluded
  // and a repeated id yields one row.
  for (int i = 0; i < 400; ++i)
    ids.push_back(QUuid::createUuid());
  ids.insert(200, ana.id);
  ids.push_back(bia.id);
  ids.push_back(ana.id);
  const QList<Cliente> rows = await(repo.fetchByIds(ids));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, ana.id);
  EXPECT_EQ(rows[0].nomeFantasia, QStringLiteral("FAZENDA ANA"));
  // fetchByIds reads a reduced column set, so cep comes back empty even though it was stored for
  // ana.
  EXPECT_FALSE(rows[0].cep); // short column list
}

TEST_F(RepositoryFlow, VisitCreateUpdateArchive) {
  ClienteRepository clientes(c->client);
  ResponsavelPeloAtendimentoRepository responsaveis(c->client);
  AtendimentoExternoRepository repo(c->client);
  const AuthUser user = c->store.session()->user;

  Cliente cliente;
  cliente.id = QUuid::createUuid();
  cliente.nomeRazao = QStringLiteral("Sítio Bom Retiro");
  await(clientes.create(cliente));
  // Returns the responsavel row for the signed-in user; both visits are created with its id.
  const auto responsavel = await(responsaveis.ensureForUser(user.id, user.email));

  AtendimentoExterno older = AtendimentoExterno::create(cliente.id, responsavel.id);
  // Dating the first visit two days back gives a definite newest-first order.
  older.dataVisita = QDateTime::currentDateTime().addDays(-2);
  AtendimentoExterno visit = AtendimentoExterno::create(cliente.id, responsavel.id);
  visit.relatorio = QStringLiteral("Primeira visita");
  visit.imagem2Path = QStringLiteral("v/2.jpg");
  await(repo.create(older, user.id));
  await(repo.create(visit, user.id, QStringLiteral("POINT(-47.06 -22.9)")));

  QList<AtendimentoExterno> listed = await(repo.list());
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].id, visit.id); // newest first
  // The visit date survives the round trip to the millisecond.
  EXPECT_EQ(listed[0].dataVisita.toMSecsSinceEpoch(), visit.dataVisita.toMSecsSinceEpoch());

  visit.imagem2Path.reset();
  visit.dataRelatorio = QDateTime::currentDateTime();
  visit.localizacao = QStringLiteral("POINT(0 0)"); // never written by an update
  await(repo.update(visit));
  const AtendimentoExterno fetched = await(repo.fetch(visit.id));
  // Resetting imagem2Path before the update leaves the stored "v/2.jpg", and the new localizacao
  // is ignored. Only the creation call writes the location.
  EXPECT_EQ(fetched.imagem2Path, QStringLiteral("v/2.jpg"));
  EXPECT_TRUE(fetched.dataRelatorio);
  // Stored as a point, read back in the hexadecimal form of that point.
  const std::optional<Coordinate> start = parseLocation(fetched.localizacao);
  ASSERT_TRUE(start);
  EXPECT_DOUBLE_EQ(start->longitude, -47.06);
  EXPECT_DOUBLE_EQ(start->latitude, -22.9);

  await(repo.archive(visit.id));
  listed = await(repo.list());
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].id, older.id);
  // An archived visit disappears from the list, and fetching it by id throws.
  EXPECT_THROW(await(repo.fetch(visit.id)), VarnelError);
}

TEST_F(RepositoryFlow, EnsureForUserTwiceMakesOneRow) {
  ResponsavelPeloAtendimentoRepository repo(c->client);
  // The user id is generated by the database as text and then converted to a QUuid.
  const std::string id = backend.sqlValue("select gen_random_uuid()::text");
  const QUuid userId = QUuid::fromString(qs(id));
  const auto first = await(repo.ensureForUser(userId, QStringLiteral(" Maria.Souza@X.com ")));
  const auto second = await(repo.ensureForUser(userId, QStringLiteral("outra@x.com")));
  EXPECT_EQ(first.nome, QStringLiteral("Maria Souza"));
  EXPECT_EQ(second, first);
  // The second call with a different email returns the first row unchanged. The count shows one
  // row whose id is the user's id.
  EXPECT_EQ(count("responsavel_pelo_atendimento", "id = '" + id + "'"), "1");
}

TEST_F(RepositoryFlow, ProfileSaveCreatesThenUpdates) {
  ProfileRepository repo(c->client);
  const QUuid userId = c->store.session()->user.id;
  // fetch yields an empty optional when no profile exists. In that case a blank profile keyed by
  // the user id is saved, which is the create path of save.
  Profile profile = await(repo.fetch(userId)).value_or(Profile{userId, {}, {}, {}, {}, {}, {}, {}});
  profile.assinatura = QStringLiteral("Dr. Admin — CRMV 1234");
  profile.createdAt.reset();
  profile.updatedAt.reset();
  await(repo.save(profile));
  EXPECT_EQ(await(repo.fetch(userId))->assinatura, QStringLiteral("Dr. Admin — CRMV 1234"));
  // A user with no profile gives an empty optional rather than an error.
  EXPECT_FALSE(await(repo.fetch(QUuid::createUuid())));
}
