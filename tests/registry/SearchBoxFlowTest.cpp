// Every search box against the local back-end with what users paste into
// them: the filter syntax's own characters (,()*.:%"\) and a 10,000-character
// text. No box reports an error, and each shows exactly the rows whose names
// hold the text as typed (ignoring case): no wildcard, no syntax, no cut.

#include "Connection.h"
#include "LocalBackend.h"

#include "registry/CatalogListViewModel.h"
#include "registry/CatalogTexts.h"
#include "registry/ClienteListViewModel.h"
#include "registry/ClientePickerViewModel.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/CatalogRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/UsuarioSistemaRepository.h"
#include "users/UsuariosSistemaViewModel.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Names that hold every character of the filter syntax.
struct Seed {
  QString razao;
  // razao is reused as the cliente's nomeRazao, the objetivo's text and the user's name given to
  // createUser; fantasia becomes only the cliente's nomeFantasia, which is also the one text the
  // visit search is checked against.
  QString fantasia;
};

const QList<Seed> kSeeds = {
    {QStringLiteral("Agro \"Sul\", Ltda."), QStringLiteral("Sul (Matriz)")},
    {QStringLiteral("Fazenda 50% Leite"), QStringLiteral("Leite*Bom")},
    {QStringLiteral("Haras Luz: Norte"), QStringLiteral("C:\\Dados\\Haras")},
    {QStringLiteral("Granja 500 Aves"), QStringLiteral("Aves_1")},
    {QStringLiteral("Sítio Primavera"), QStringLiteral("Ovos da Serra")},
};

// Repeats the nine syntax characters and cuts to length. For 10000 the loop stops after 1,112 runs
// (10,008 characters), and left() keeps 1,111 whole runs (9,999) plus a comma.
QString syntaxRun(qsizetype length) {
  QString text;
  while (text.size() < length)
    text += QStringLiteral(",()*.:%\"\\");
  return text.left(length);
}

struct SearchCase {
  const char *name;
  QString typed;
};

// Each typed text is checked against every box with the same reference rule. For example, "50%"
// matches only the seed at index 1, never "Granja 500 Aves", and "s_1" matches only "Aves_1". The
// trailing case trims to "Leite", so it expects seed 1 through both of its names.
const QList<SearchCase> kSearches = {
    {"comma", QStringLiteral(",")},
    {"parentheses", QStringLiteral("(Matriz)")},
    {"open_parenthesis", QStringLiteral("(")},
    {"close_parenthesis", QStringLiteral(")")},
    {"star", QStringLiteral("*")},
    {"dot", QStringLiteral(".")},
    {"colon", QStringLiteral(": n")},
    {"percent_is_no_wildcard", QStringLiteral("50%")},
    {"underscore_is_no_wildcard", QStringLiteral("s_1")},
    {"quote", QStringLiteral("\"sul\"")},
    {"backslash", QStringLiteral("\\")},
    {"path", QStringLiteral("c:\\dados\\")},
    {"syntax_soup", QStringLiteral(",()*.:%\"\\")},
    {"ten_thousand_letters", QString(10000, u'a')},
    {"ten_thousand_syntax_characters", syntaxRun(10000)},
    {"ten_thousand_then_a_name", QString(9990, u' ') + QStringLiteral("Leite")},
};

// This is the reference rule: trim and lowercase the query, then do a plain substring test, and an
// empty query matches everything. Example: ": n" stays ": n" and is found in "haras luz: norte".
bool holds(const QString &text, const QString &typed) {
  const QString query = typed.trimmed().toLower();
  return query.isEmpty() || text.toLower().contains(query);
}

// The seeds (by position) whose texts hold the typed search.
QSet<int> expectedSeeds(const QString &typed, const std::function<QStringList(const Seed &)> &texts) {
  QSet<int> found;
  // found is a set, so a seed whose razao and fantasia both match counts once.
  for (int i = 0; i < kSeeds.size(); ++i)
    for (const QString &text : texts(kSeeds.at(i)))
      if (holds(text, typed))
        found.insert(i);
  return found;
}

// Each position i in kSeeds becomes one cliente, one objetivo, one user and one visit. Their ids
// go to position i of the four lists, so seedsAmong can map the rows a box shows back to seed
// positions.
class SearchBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    // The reset comes first because the later check that exactly kSeeds.size() visits load needs
    // no visits left over from earlier tests.
    backend.reset();
    connection.signIn(backend.adminEmail(), backend.adminPassword());
    // The signed-in admin is both the responsible person and the creator of every seeded visit.
    const QUuid responsavel = connection.store.session()->user.id;
    for (qsizetype i = 0; i < kSeeds.size(); ++i) {
      Cliente cliente;
      cliente.id = QUuid::createUuid();
      cliente.nomeRazao = kSeeds.at(i).razao;
      cliente.nomeFantasia = kSeeds.at(i).fantasia;
      await(ClienteRepository(connection.client).create(cliente));
      clienteIds.push_back(cliente.id);

      CatalogEntry objetivo{QUuid::createUuid(), kSeeds.at(i).razao, {}, {}, {}};
      await(ObjetivoRepository(connection.client).create(objetivo));
      objetivoIds.push_back(objetivo.id);

      // createUser's result is parsed as the new user's id. The role "veterinario" is also one of
      // the texts the Usuários expectation matches against.
      userIds.push_back(
          QUuid::fromString(qs(backend.createUser("busca" + std::to_string(i) + "@example.com", "senha-forte-123",
                                                  kSeeds.at(i).razao.toStdString(), "veterinario"))));

      AtendimentoExterno visit = AtendimentoExterno::create(cliente.id, responsavel);
      await(AtendimentoExternoRepository(connection.client).create(visit, responsavel));
      visitIds.push_back(visit.id);
    }
  }

  // The positions of the seeds among ids, in any order; other rows (the
  // accounts that are always there) are left out.
  static QSet<int> seedsAmong(const QList<QUuid> &ids, const QList<QUuid> &shown) {
    QSet<int> found;
    for (const QUuid &id : shown)
      if (const qsizetype at = ids.indexOf(id); at >= 0)
        found.insert(static_cast<int>(at));
    return found;
  }

  LocalBackend &backend = LocalBackend::shared();
  Connection connection{backend};
  QList<QUuid> clienteIds;
  QList<QUuid> objetivoIds;
  QList<QUuid> userIds;
  QList<QUuid> visitIds;
};

TEST_F(SearchBoxes, SyntaxCharactersAndLongTextsFindExactlyTheRowsThatHoldThem) {
  // The four list view models load once and then filter their loaded rows synchronously on each
  // setSearchText, which is why their filtered() results are read without waiting.
  ClienteListViewModel clientes(ClienteRepository(connection.client));
  CatalogListViewModel objetivos(ObjetivoRepository(connection.client), CatalogTexts::objetivos());
  UsuariosSistemaViewModel usuarios(UsuarioSistemaRepository(connection.client), connection.store);
  AtendimentoExternoListViewModel visitas(connection.client, {});
  clientes.load();
  objetivos.load();
  usuarios.load();
  visitas.load();
  // The four loads run at the same time; waitUntil polls until none is still loading.
  ASSERT_TRUE(waitUntil([&] {
    return !clientes.isLoading() && !objetivos.isLoading() && !usuarios.isLoading() && !visitas.isLoading();
  }));
  // The comparison is done as std::string so that a failure prints the back-end's message.
  ASSERT_EQ(clientes.errorMessage().value_or(QString()).toStdString(), "");
  // There is one visit per seed, so this checks that the list view model loaded all of them before
  // any search is made.
  ASSERT_EQ(visitas.itens().size(), kSeeds.size());

  for (const SearchCase &search : kSearches) {
    SCOPED_TRACE(search.name);
    const QSet<int> byNames = expectedSeeds(search.typed, [](const Seed &seed) {
      return QStringList{seed.razao, seed.fantasia};
    });

    clientes.setSearchText(search.typed);
    QList<QUuid> shown;
    for (const Cliente &row : clientes.filtered())
      shown << row.id;
    EXPECT_EQ(seedsAmong(clienteIds, shown), byNames) << "Clientes";

    // The picker queries the back-end on each search(), so unlike the other boxes it is waited for
    // and its error is checked every time.
    ClientePickerViewModel picker(ClienteRepository(connection.client));
    picker.setSearchText(search.typed);
    picker.search();
    ASSERT_TRUE(waitUntil([&] { return !picker.isLoading(); }));
    EXPECT_EQ(picker.errorMessage().value_or(QString()).toStdString(), "") << "picker";
    shown.clear();
    for (const Cliente &row : picker.clientes())
      shown << row.id;
    EXPECT_EQ(seedsAmong(clienteIds, shown), byNames) << "picker";

    objetivos.setSearchText(search.typed);
    shown.clear();
    for (const CatalogEntry &row : objetivos.filtered())
      shown << row.id;
    EXPECT_EQ(seedsAmong(objetivoIds, shown),
              expectedSeeds(search.typed, [](const Seed &seed) { return QStringList{seed.razao}; }))
        << "Objetivos";

    usuarios.setSearchText(search.typed);
    shown.clear();
    for (const Profile &row : usuarios.filtered())
      shown << row.userId;
    // A user row matches on its name, its address or its role. "." therefore selects every user
    // through the address even though only some razao texts contain a dot.
    QSet<int> byUser;
    for (int i = 0; i < kSeeds.size(); ++i)
      if (holds(kSeeds.at(i).razao, search.typed) ||
          holds(QStringLiteral("busca%1@example.com").arg(i), search.typed) ||
          holds(QStringLiteral("veterinario"), search.typed))
        byUser.insert(i);
    EXPECT_EQ(seedsAmong(userIds, shown), byUser) << "Usuários";

    // Visits are searched only by the cliente's fantasia.
    visitas.setSearchFantasia(search.typed);
    shown.clear();
    for (const AtendimentoExterno &row : visitas.itensFiltrados())
      shown << row.id;
    EXPECT_EQ(seedsAmong(visitIds, shown),
              expectedSeeds(search.typed, [](const Seed &seed) { return QStringList{seed.fantasia}; }))
        << "Atendimentos";
  }
}

} // namespace
