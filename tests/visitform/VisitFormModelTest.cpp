// The visit form's screen model against the scripted transport: the order
// of the start-up requests, the new visit's defaults, what a failed start-up
// leaves, the exact create and update payloads, finishing with one instant,
// the guards of a save, and the images of an existing visit.

#include "visitform/AtendimentoExternoFormViewModel.h"

#include "PlayedVisitBackend.h"

#include "repositories/RepositorySupport.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Drives the screen model directly over the scripted transport from PlayedVisitBackend. Rows
// decide the replies, and sent() and writes() report what left the model.
class VisitFormModel : public PlayedVisitBackend {
protected:
  // Returns false only if the wait times out. A start-up that failed still ends bootstrapping and
  // returns true, so callers check errorMessage or startupFailed.
  bool startUp(AtendimentoExternoFormViewModel &model) {
    model.bootstrap();
    return waitUntil([&] { return !model.isBootstrapping(); });
  }

  // A new visit, started, with a customer picked; requests forgotten.
  void readyToSave(AtendimentoExternoFormViewModel &model) {
    // The visit exists only after start-up, and a customer is needed before canSave allows a
    // request. Clearing the transport afterwards leaves only the save's own requests to assert on.
    ASSERT_TRUE(startUp(model));
    ASSERT_TRUE(model.item());
    model.pickCliente(cliente());
    transport->clear();
  }

  // True once neither flag is set, whether the save succeeded or not. Callers tell the outcome
  // apart with message, errorMessage or the requests.
  bool saved(AtendimentoExternoFormViewModel &model, bool finish) {
    model.saveVisit(finish);
    return waitUntil([&] { return !model.isSaving() && !model.isFinishing(); });
  }
};

// ---- Start-up ---------------------------------------------------------------

struct ResponsibleCase {
  const char *name;
  // Sets rows.userListed: whether the first check on responsavel_pelo_atendimento already finds
  // the user.
  bool userListedBefore; // the entry exists before the start-up
  // Sets rows.insertListsUser: whether the list read after the insert shows the user.
  bool userListedAfter;  // the list after the insert shows it
  // The expected sequence of "METHOD table" strings that start-up sends.
  QStringList requests;
  // Whether canSave and responsavel() hold once a customer is picked. Both depend on the user
  // being listed.
  bool canSaveWithCustomer;
};
// Names the case in test output.
void PrintTo(const ResponsibleCase &c, std::ostream *os) { *os << c.name; }

class NewVisitStartUp : public VisitFormModel, public ::testing::WithParamInterface<ResponsibleCase> {};

TEST_P(NewVisitStartUp, LoadsInOrderAndPreparesTheVisitForTheSignedInUser) {
  const ResponsibleCase &c = GetParam();
  rows.userListed = c.userListedBefore;
  rows.insertListsUser = c.userListedAfter;
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  // Taken before start-up so the visit date can be bracketed between this moment and the end of
  // start-up.
  const QDateTime before = QDateTime::currentDateTime();
  ASSERT_TRUE(startUp(model));

  EXPECT_EQ(sent(), c.requests);
  // The objectives request asks for every column of rows not soft-deleted, sorted by description
  // and then by id, with nulls last.
  EXPECT_EQ(queryItems(transport->requests().at(0)),
            (QList<QPair<QString, QString>>{
                {"select", "*"}, {"deleted_at", "is.NULL"}, {"order", "descricao.asc.nullslast,id.asc.nullslast"}}));
  ASSERT_TRUE(model.item());
  const AtendimentoExterno &item = *model.item();
  EXPECT_FALSE(item.id.isNull());
  // A new visit already carries a non-null customer id that differs from its own id. Until a
  // customer is picked, clienteSelecionado stays empty.
  EXPECT_FALSE(item.clienteId.isNull());
  EXPECT_NE(item.clienteId, item.id);
  EXPECT_EQ(item.responsavelId, QUuid::fromString(kUserId));
  EXPECT_GE(item.dataVisita, before);
  EXPECT_LE(item.dataVisita, QDateTime::currentDateTime());
  EXPECT_EQ(item.dataRelatorio, item.dataVisita);
  // Every optional field of a new visit starts out absent.
  EXPECT_FALSE(item.dataHoraFinalizandoAtendimento || item.objetivoId || item.classificacaoId || item.relatorio ||
               item.participantes || item.localizacao || item.geofinalizado || item.imagem1Path);
  EXPECT_FALSE(model.clienteSelecionado());
  EXPECT_FALSE(model.isPersisted());
  EXPECT_FALSE(model.errorMessage());
  EXPECT_EQ(model.objetivos().size(), 1);
  EXPECT_EQ(model.classificacoes().size(), 1);
  EXPECT_FALSE(model.canSave()) << "no customer yet";
  EXPECT_FALSE(model.hasUnsavedChanges());

  model.pickCliente(cliente());
  EXPECT_EQ(model.item()->clienteId, QUuid::fromString(kCliente));
  // In EntryNotListed the insert succeeds, but the list never shows the user. No responsible entry
  // is then loaded, so saving stays disabled even with a customer.
  EXPECT_EQ(model.canSave(), c.canSaveWithCustomer);
  EXPECT_EQ(model.responsavel().has_value(), c.canSaveWithCustomer);
}

// When the entry exists, start-up lists it twice: once to check it and once to load it. When it
// does not, a POST sits between those two reads.
INSTANTIATE_TEST_SUITE_P(
    Responsible, NewVisitStartUp,
    ::testing::Values(ResponsibleCase{"EntryExists",
                                      true,
                                      true,
                                      {"GET objetivo", "GET classificacao", "GET responsavel_pelo_atendimento",
                                       "GET responsavel_pelo_atendimento"},
                                      true},
                      ResponsibleCase{"EntryRegistered",
                                      false,
                                      true,
                                      {"GET objetivo", "GET classificacao", "GET responsavel_pelo_atendimento",
                                       "POST responsavel_pelo_atendimento", "GET responsavel_pelo_atendimento"},
                                      true},
                      // The rules let the user insert the entry but not list it.
                      ResponsibleCase{"EntryNotListed",
                                      false,
                                      false,
                                      {"GET objetivo", "GET classificacao", "GET responsavel_pelo_atendimento",
                                       "POST responsavel_pelo_atendimento", "GET responsavel_pelo_atendimento"},
                                      false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VisitFormModel, ExistingVisitIsFetchedWithItsCustomerAndTheImagesThatDecode) {
  const QString base = kVisit + QStringLiteral("/imagem_");
  rows.visit["imagem_1_path"] = (base + "1.png").toStdString();
  rows.visit["imagem_2_path"] = (base + "2.png").toStdString();         // download fails
  // The padding must be trimmed before the download. The request for this image below ends in the
  // clean path.
  rows.visit["imagem_3_path"] = (" " + base + "3.png\n").toStdString(); // not an image, padded
  rows.visit["imagem_4_path"] = (base + "4.png").toStdString();
  // Images are answered by file name. imagem_2.png has no entry, so its download fails.
  rows.images.insert(QStringLiteral("imagem_1.png"), {200, {}, png(Qt::red)});
  rows.images.insert(QStringLiteral("imagem_3.png"), {200, {}, "<html>not an image</html>"});
  rows.images.insert(QStringLiteral("imagem_4.png"), {200, {}, png(Qt::blue)});
  AtendimentoExterno editing;
  editing.id = QUuid::fromString(kVisit);
  AtendimentoExternoFormViewModel model(editing, store);
  std::vector<bool> loadingStates;
  // Records isLoading at every change signal. Each emission but the last must report loading, so
  // the model only signals "done" once, at the end.
  QObject::connect(&model, &AtendimentoExternoFormViewModel::changed,
                   [&] { loadingStates.push_back(model.isLoading()); });
  ASSERT_TRUE(startUp(model));

  // The expected order is start-up, then the visit, then its customer, then one download per path
  // in path order, the failing ones included.
  EXPECT_EQ(sent(), (QStringList{"GET objetivo", "GET classificacao", "GET responsavel_pelo_atendimento",
                                 "GET responsavel_pelo_atendimento", "GET atendimento_externo", "GET cliente",
                                 "GET imagem_1.png", "GET imagem_2.png", "GET imagem_3.png", "GET imagem_4.png"}));
  const HttpRequest &fetch = transport->requests().at(4);
  EXPECT_EQ(queryItems(fetch).at(1), (QPair<QString, QString>{"id", "eq." + kVisit}));
  // This Accept header makes PostgREST return a single object rather than an array.
  EXPECT_EQ(fetch.headers.value("Accept"), "application/vnd.pgrst.object+json");
  EXPECT_TRUE(transport->requests().at(8).url.endsWith("/atendimento_imagem/" + kVisit.toUtf8() + "/imagem_3.png"));

  ASSERT_TRUE(model.item());
  EXPECT_EQ(model.item()->id, QUuid::fromString(kVisit));
  EXPECT_TRUE(model.isPersisted());
  ASSERT_TRUE(model.clienteSelecionado());
  EXPECT_EQ(model.clienteSelecionado()->nomeRazao, QStringLiteral("Fazenda Água Limpa"));
  // Only images 1 and 4 decode. The failed download and the HTML body are dropped.
  ASSERT_EQ(model.atendimentoImages().size(), 2);
  EXPECT_EQ(model.atendimentoImages().at(0).pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(model.atendimentoImages().at(1).pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_FALSE(model.isLoadingImages());
  EXPECT_FALSE(model.errorMessage()) << "image failures are silent";
  EXPECT_FALSE(model.hasUnsavedChanges());
  EXPECT_FALSE(loadingStates.empty());
  EXPECT_TRUE(std::all_of(loadingStates.begin(), loadingStates.end() - 1, [](bool loading) { return loading; }));
  EXPECT_FALSE(loadingStates.back());
}

TEST_F(VisitFormModel, ExistingVisitWhoseCustomerIsGoneAndWhosePathsAreBlank) {
  // An empty customer list stands for a customer that no longer exists.
  rows.clientes = nlohmann::ordered_json::array();
  // A whitespace-only path and an empty path both count as blank.
  rows.visit["imagem_1_path"] = "  ";
  rows.visit["imagem_2_path"] = "";
  AtendimentoExterno editing;
  editing.id = QUuid::fromString(kVisit);
  AtendimentoExternoFormViewModel model(editing, store);
  ASSERT_TRUE(startUp(model));
  // With both paths blank, no download follows the customer request.
  EXPECT_EQ(sent().last(), QStringLiteral("GET cliente")) << "no download for blank paths";
  EXPECT_TRUE(model.item());
  EXPECT_FALSE(model.clienteSelecionado());
  EXPECT_TRUE(model.atendimentoImages().isEmpty());
  EXPECT_FALSE(model.isLoading());
}

struct StartupFailureCase {
  const char *name;
  bool existing;
  // The "METHOD table" request that rows.failing makes the scripted back-end refuse.
  QString failing;
  // How many requests are sent up to and including the refused one.
  int requestsSent;
  bool objetivosKept;
  // Whether the visit is still shown after the failure. Only a failure after the visit fetch keeps
  // it.
  bool itemShown;
};
// Names the case in test output.
void PrintTo(const StartupFailureCase &c, std::ostream *os) { *os << c.name; }

class StartupFailure : public VisitFormModel, public ::testing::WithParamInterface<StartupFailureCase> {};

TEST_P(StartupFailure, ShowsTheHintKeepsWhatLoadedAndCanBeRetried) {
  const StartupFailureCase &c = GetParam();
  rows.failing = c.failing;
  // Starting with the user not listed makes start-up send the insert, so "POST
  // responsavel_pelo_atendimento" can be made to fail.
  rows.userListed = false; // the start-up registers the user, so the insert can fail too
  std::optional<AtendimentoExterno> editing;
  if (c.existing) {
    editing.emplace();
    editing->id = QUuid::fromString(kVisit);
  }
  AtendimentoExternoFormViewModel model(editing, store);
  ASSERT_TRUE(startUp(model));

  // Takes the text after the first space. For example, "GET objetivo" gives "objetivo" and "POST
  // responsavel_pelo_atendimento" gives "responsavel_pelo_atendimento".
  const QString table = c.failing.section(' ', 1);
  EXPECT_EQ(model.errorMessage(),
            AtendimentoExternoFormViewModel::startupFailureText("permission denied for table " + table));
  // The hint about responsavel_pelo_atendimento is appended to every start-up failure here,
  // whichever step failed.
  EXPECT_TRUE(model.errorMessage()->endsWith(QStringLiteral(
      "\n\nVerifique se a tabela responsavel_pelo_atendimento permite inserir/listar o usuário logado.")));
  EXPECT_EQ(transport->requests().size(), c.requestsSent) << "nothing after the failing call";
  EXPECT_EQ(model.objetivos().size(), c.objetivosKept ? 1 : 0);
  // Only the Customers case keeps an item: the visit had been fetched before the customer request
  // was refused.
  EXPECT_EQ(model.item().has_value(), c.itemShown);
  EXPECT_EQ(model.startupFailed(), !c.itemShown);
  EXPECT_FALSE(model.isBootstrapping());

  // The reason went away: trying again completes.
  rows.failing.clear();
  // The same model is bootstrapped again. Everything must complete and the error must clear.
  ASSERT_TRUE(startUp(model));
  EXPECT_FALSE(model.errorMessage());
  EXPECT_TRUE(model.item());
  EXPECT_FALSE(model.startupFailed());
}

// Request counts along the sequence for an existing visit are: objetivo 1, classificacao 2, the
// responsible check 3, the insert 4, the reload 5, the visit fetch 6, the customer 7. Fetch
// therefore stops at 6 and Customers at 7.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFailure,
    ::testing::Values(StartupFailureCase{"Objetivos", false, "GET objetivo", 1, false, false},
                      StartupFailureCase{"Classificacoes", false, "GET classificacao", 2, true, false},
                      StartupFailureCase{"ResponsibleCheck", false, "GET responsavel_pelo_atendimento", 3, true, false},
                      StartupFailureCase{"ResponsibleInsert", false, "POST responsavel_pelo_atendimento", 4, true,
                                         false},
                      StartupFailureCase{"Fetch", true, "GET atendimento_externo", 6, true, false},
                      StartupFailureCase{"Customers", true, "GET cliente", 7, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VisitFormModel, StartUpWithoutASessionAsksToSignInAgainAndSendsNothing) {
  // Sign-out's own requests are cleared afterwards, so the final check sees only what bootstrap
  // sent.
  await(store.signOut());
  transport->clear();
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  // Read without waiting: a missing session fails start-up synchronously, before any request is
  // made.
  model.bootstrap();
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Sessão não encontrada. Faça login novamente."));
  EXPECT_FALSE(model.isBootstrapping());
  EXPECT_TRUE(model.startupFailed());
  EXPECT_TRUE(transport->requests().isEmpty());
}

TEST_F(VisitFormModel, ASecondStartUpWhileOneRunsIsIgnored) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  // Holding the transport keeps the first request pending, so bootstrapping is still in progress
  // when bootstrap is called again.
  transport->hold();
  model.bootstrap();
  ASSERT_TRUE(waitUntil([&] { return transport->held() == 1; }));
  model.bootstrap();
  // The second bootstrap call added no request while the first one was pending.
  EXPECT_EQ(transport->held(), 1);
  // Releases the held objectives request with the scripted objectives. Start-up then continues on
  // its own.
  transport->release(200, json(rows.objetivos));
  ASSERT_TRUE(waitUntil([&] { return !model.isBootstrapping(); }));
  EXPECT_EQ(sent().count(QStringLiteral("GET objetivo")), 1);
  EXPECT_TRUE(model.item());
}

// ---- Saving -----------------------------------------------------------------

TEST_F(VisitFormModel, SavingTwiceCreatesOnceThenUpdatesWithTheExactPayloads) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  readyToSave(model);
  model.setObjetivoId(QUuid::fromString(kObjetivo));
  model.setRelatorio(QStringLiteral("Vacas com mastite — tratar já.\nRevisão em 30 dias."));
  model.setParticipantes(QStringLiteral("João"));
  EXPECT_TRUE(model.hasUnsavedChanges());
  const AtendimentoExterno item = *model.item();
  // Formatted with the same helper the repository uses, so it matches the date text sent in the
  // payload.
  const std::string visitDate = repo::localDateTimeText(item.dataVisita).toStdString();

  ASSERT_TRUE(saved(model, false));
  EXPECT_EQ(model.message(), QStringLiteral("✅ Atendimento salvo."));
  EXPECT_TRUE(model.isPersisted());
  EXPECT_FALSE(model.hasUnsavedChanges());
  ASSERT_EQ(transport->requests().size(), 1);
  const HttpRequest &create = transport->requests().at(0);
  EXPECT_EQ(create.method, "POST");
  EXPECT_EQ(pathOf(create), "https://abcdefgh.supabase.co/rest/v1/atendimento_externo");
  // This is compared as ordered_json, so key order counts too. Absent optional fields, such as the
  // classification and the finishing stamp, are left out. Both user ids go out in upper case.
  const nlohmann::ordered_json expectedCreate = {{"id", wire::uuidText(item.id).toStdString()},
                                                 {"user_id", kUserId.toUpper().toStdString()},
                                                 {"cliente_id", kCliente.toStdString()},
                                                 {"responsavel_id", kUserId.toUpper().toStdString()},
                                                 {"data_visita", visitDate},
                                                 {"data_relatorio", visitDate},
                                                 {"objetivo_id", kObjetivo.toStdString()},
                                                 {"relatorio", "Vacas com mastite — tratar já.\nRevisão em 30 dias."},
                                                 {"participantes", "João"}};
  EXPECT_EQ(bodyOf(create), expectedCreate);

  // The participants cleared: stored as absent, so the update leaves the key out.
  model.setParticipantes(QString());
  // Clearing the participants makes the field absent rather than an empty string.
  EXPECT_FALSE(model.item()->participantes);
  ASSERT_TRUE(saved(model, false));
  EXPECT_EQ(model.message(), QStringLiteral("✅ Alterações salvas."));
  ASSERT_EQ(transport->requests().size(), 2);
  const HttpRequest &update = transport->requests().at(1);
  EXPECT_EQ(update.method, "PATCH");
  // The update targets its row through an id=eq. filter in the query, not through the body.
  EXPECT_EQ(queryItems(update), (QList<QPair<QString, QString>>{{"id", "eq." + wire::uuidText(item.id)}}));
  // The update body leaves out id, user_id and the now-absent participants.
  const nlohmann::ordered_json expectedUpdate = {{"cliente_id", kCliente.toStdString()},
                                                 {"responsavel_id", kUserId.toUpper().toStdString()},
                                                 {"data_visita", visitDate},
                                                 {"data_relatorio", visitDate},
                                                 {"objetivo_id", kObjetivo.toStdString()},
                                                 {"relatorio", "Vacas com mastite — tratar já.\nRevisão em 30 dias."}};
  EXPECT_EQ(bodyOf(update), expectedUpdate);
}

TEST_F(VisitFormModel, FinishingStampsOneInstantAndClosesOnlyAfterTheBackEndTookIt) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  readyToSave(model);
  QSignalSpy closes(&model, &AtendimentoExternoFormViewModel::closeRequested);
  const AtendimentoExterno before = *model.item();

  // Refused first: nothing closes, the visit and the edits stay as they were.
  rows.failing = QStringLiteral("POST atendimento_externo");
  // A refused finish still clears the saving flags, so saved() returns true here.
  ASSERT_TRUE(saved(model, true));
  EXPECT_EQ(closes.count(), 0);
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Erro ao salvar: permission denied for table atendimento_externo"));
  // After the refusal the item is unchanged, including no finishing stamp.
  EXPECT_EQ(*model.item(), before);
  EXPECT_FALSE(model.isPersisted());
  EXPECT_TRUE(model.canSave());

  // Accepted: still a create (the first one never happened), one instant for both stamps.
  rows.failing.clear();
  const QDateTime finishing = QDateTime::currentDateTime();
  ASSERT_TRUE(saved(model, true));
  // writes() still holds the refused POST, so the accepted one is the second write.
  ASSERT_EQ(writes().size(), 2);
  EXPECT_EQ(writes().at(1).method, "POST");
  const nlohmann::ordered_json body = bodyOf(writes().at(1));
  ASSERT_TRUE(body.contains("datahorafinalizandoatendimento"));
  // The report date and the finishing stamp are sent as one identical value.
  EXPECT_EQ(body["data_relatorio"], body["datahorafinalizandoatendimento"]);
  EXPECT_EQ(closes.count(), 1);
  ASSERT_TRUE(model.item()->dataHoraFinalizandoAtendimento);
  EXPECT_GE(*model.item()->dataHoraFinalizandoAtendimento, finishing);
  EXPECT_EQ(model.item()->dataRelatorio, model.item()->dataHoraFinalizandoAtendimento);
  // The model's stored report date matches the text that was sent.
  EXPECT_EQ(body["data_relatorio"], repo::localDateTimeText(*model.item()->dataRelatorio).toStdString());
  EXPECT_FALSE(model.errorMessage());
}

// The create refused as a duplicate: of this visit's own id when an earlier
// attempt was stored but its reply lost (the save goes on as an update and
// says it was saved), of anything else when it is a real refusal.
TEST_F(VisitFormModel, ACreateRefusedAsADuplicateOfItsOwnIdBecomesAnUpdate) {
  const struct {
    const char *name;
    QByteArray body;
    // Whether the visit must end up stored after the refusal.
    bool saved;
  } cases[] = {
      {"own id",
       R"({"code":"23505","details":"Key (id)=(0b6c) already exists.","hint":null,)"
       R"("message":"duplicate key value violates unique constraint \"atendimento_externo_pkey\""})",
       true},
      {"another key",
       R"({"code":"23505","details":"Key (codigo)=(7) already exists.","hint":null,)"
       R"("message":"duplicate key value violates unique constraint \"atendimento_externo_codigo_key\""})",
       false},
      {"another refusal", R"({"code":"23503","details":null,"hint":null,"message":"foreign key violation"})", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    AtendimentoExternoFormViewModel model(std::nullopt, store);
    readyToSave(model);
    // Every POST to the visits table gets a 409 with this case's body. All other requests keep the
    // scripted answers.
    transport->setHandler([this, &c](const HttpRequest &request) {
      if (request.method == "POST" && tableOf(request) == QStringLiteral("atendimento_externo"))
        return HttpResponse{409, {}, c.body};
      return answer(request);
    });
    ASSERT_TRUE(saved(model, false));
    // Only the case whose duplicate names the table's primary key goes on to a PATCH.
    const QStringList expected = c.saved ? QStringList{"POST atendimento_externo", "PATCH atendimento_externo"}
                                         : QStringList{"POST atendimento_externo"};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(model.isPersisted(), c.saved);
    if (c.saved) {
      EXPECT_EQ(model.message(), QStringLiteral("✅ Atendimento salvo."));
      EXPECT_FALSE(model.errorMessage());
    } else {
      EXPECT_TRUE(model.errorMessage());
    }
    // Restores the normal handler and clears the requests, so the next case starts with a clean
    // transport.
    transport->setHandler([this](const HttpRequest &request) { return answer(request); });
    transport->clear();
  }
}

TEST_F(VisitFormModel, AFailedUpdateKeepsTheEditsForTheNextTry) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  readyToSave(model);
  ASSERT_TRUE(saved(model, false));
  model.setRelatorio(QStringLiteral("Segunda versão"));
  // Only the update is refused. The create earlier in this test went through.
  rows.failing = QStringLiteral("PATCH atendimento_externo");
  ASSERT_TRUE(saved(model, false));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Erro ao salvar: permission denied for table atendimento_externo"));
  // The success message from the earlier create is cleared when the update fails.
  EXPECT_FALSE(model.message());
  EXPECT_EQ(model.item()->relatorio, QStringLiteral("Segunda versão"));
  EXPECT_TRUE(model.hasUnsavedChanges());
  rows.failing.clear();
  ASSERT_TRUE(saved(model, false));
  // The retry sends the edit that survived the failure.
  EXPECT_EQ(bodyOf(transport->last())["relatorio"], "Segunda versão");
  EXPECT_FALSE(model.hasUnsavedChanges());
}

struct SaveGuardCase {
  const char *name;
  bool startedUp;
  bool customer;
  bool signedIn;
  // The error the guard must show. The guard in NoVisitYet stops without any message.
  std::optional<QString> error;
};
// Names the case in test output.
void PrintTo(const SaveGuardCase &c, std::ostream *os) { *os << c.name; }

class SaveGuard : public VisitFormModel, public ::testing::WithParamInterface<SaveGuardCase> {};

TEST_P(SaveGuard, StopsBeforeAnyRequest) {
  const SaveGuardCase &c = GetParam();
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  if (c.startedUp) {
    ASSERT_TRUE(startUp(model));
  }
  if (c.customer)
    model.pickCliente(cliente());
  // Signs out after the customer is picked, so only the missing session stops the save.
  if (!c.signedIn)
    await(store.signOut());
  transport->clear();
  model.saveVisit(false);
  EXPECT_EQ(model.errorMessage(), c.error);
  EXPECT_FALSE(model.isSaving() || model.isFinishing());
  EXPECT_TRUE(writes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveGuard,
                         ::testing::Values(SaveGuardCase{"NoVisitYet", false, true, true, std::nullopt},
                                           SaveGuardCase{"NoCustomer", true, false, true, "Selecione um cliente."},
                                           SaveGuardCase{"SignedOut", true, true, false, "Sessão não encontrada."}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VisitFormModel, WhileASaveRunsASecondOneIsIgnoredAndTypingSurvivesIt) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  readyToSave(model);
  model.setRelatorio(QStringLiteral("Primeira"));
  transport->hold();
  model.saveVisit(false);
  ASSERT_TRUE(waitUntil([&] { return transport->held() == 1; }));
  EXPECT_TRUE(model.isSaving());
  // canSave is false while a save is in flight, even though a customer is set.
  EXPECT_FALSE(model.canSave());
  // Both extra calls, a save and a finish, are dropped while the first save is held. Only one
  // write is counted after the release.
  model.saveVisit(false);
  model.saveVisit(true);
  // The user keeps typing while the create is on its way.
  model.setRelatorio(QStringLiteral("Primeira linha, e mais"));
  model.setClassificacaoId(QUuid::fromString(kClassificacao));
  // Answers the held create with 201 and an empty body.
  transport->release(201, {});
  ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));
  EXPECT_EQ(writes().size(), 1);
  EXPECT_EQ(model.message(), QStringLiteral("✅ Atendimento salvo."));
  // Edits made during the save are not overwritten when the save completes.
  EXPECT_EQ(model.item()->relatorio, QStringLiteral("Primeira linha, e mais"));
  EXPECT_EQ(model.item()->classificacaoId, QUuid::fromString(kClassificacao));
  EXPECT_TRUE(model.hasUnsavedChanges()) << "what was typed during the save is not stored yet";
  ASSERT_TRUE(saved(model, false));
  EXPECT_EQ(writes().last().method, "PATCH");
  EXPECT_EQ(bodyOf(writes().last())["relatorio"], "Primeira linha, e mais");
}

// ---- The text rule and the derived texts -----------------------------------

struct TextRuleCase {
  const char *name;
  QString typed;
  std::optional<QString> stored;
};
// Names the case in test output.
void PrintTo(const TextRuleCase &c, std::ostream *os) { *os << c.name; }

class TextRule : public VisitFormModel, public ::testing::WithParamInterface<TextRuleCase> {};

TEST_P(TextRule, EmptyTextIsAbsentAnythingElseIsKept) {
  AtendimentoExternoFormViewModel model(std::nullopt, store);
  // Before start-up there is no item, and the setter changes nothing.
  model.setRelatorio(QStringLiteral("ignored"));
  EXPECT_FALSE(model.item()) << "nothing is written before the visit exists";
  ASSERT_TRUE(startUp(model));
  // Both fields are set to a value first, so the Empty case proves that a clear turns them absent
  // rather than relying on their starting state.
  model.setRelatorio(QStringLiteral("antes"));
  model.setParticipantes(QStringLiteral("antes"));
  model.setRelatorio(GetParam().typed);
  model.setParticipantes(GetParam().typed);
  EXPECT_EQ(model.item()->relatorio, GetParam().stored);
  EXPECT_EQ(model.item()->participantes, GetParam().stored);
  // relatorioText returns the text as typed, even when the stored field is absent.
  EXPECT_EQ(model.relatorioText(), GetParam().typed);
}

// Only the empty string becomes absent. Whitespace and newlines are stored untouched.
INSTANTIATE_TEST_SUITE_P(Texts, TextRule,
                         ::testing::Values(TextRuleCase{"Empty", QString(), std::nullopt},
                                           TextRuleCase{"Blank", QStringLiteral("  \n"), QStringLiteral("  \n")},
                                           TextRuleCase{"Accented", QStringLiteral("ação"), QStringLiteral("ação")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VisitFormTexts, EndDateAndCoordinates) {
  // The end date is formatted as day/month/year with a 24-hour time.
  EXPECT_EQ(AtendimentoExternoFormViewModel::formatEnd(QDateTime(QDate(2025, 3, 14), QTime(9, 5))),
            QStringLiteral("14/03/2025 09:05"));
  // Each coordinate is shown with six decimals, latitude first, separated by a comma and a space.
  EXPECT_EQ(AtendimentoExternoFormViewModel::formatCoordinate(-23.55052, -46.633308),
            QStringLiteral("-23.550520, -46.633308"));
}

struct SizeCase {
  const char *name;
  bool existing;
  // The visible screen area passed in, or std::nullopt when there is no screen.
  std::optional<QRect> visible;
  QSize expected;
};
// Names the case in test output.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class PreferredSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PreferredSize, FollowsTheVisibleArea) {
  EXPECT_EQ(AtendimentoExternoFormViewModel::preferredSize(GetParam().existing, GetParam().visible),
            GetParam().expected);
}

// With no screen, fixed sizes are used. For a new visit on full HD, the expected size is 48 pixels
// short of the area on each axis (1920−48=1872, 1080−48=1032). The small new visit fills 1024×700
// exactly.
INSTANTIATE_TEST_SUITE_P(Screens, PreferredSize,
                         ::testing::Values(SizeCase{"ExistingNoScreen", true, std::nullopt, {900, 716}},
                                           SizeCase{"NewNoScreen", false, std::nullopt, {1318, 772}},
                                           SizeCase{"ExistingFullHd", true, QRect(0, 0, 1920, 1080), {900, 763}},
                                           SizeCase{"NewFullHd", false, QRect(0, 0, 1920, 1080), {1872, 1032}},
                                           SizeCase{"ExistingSmall", true, QRect(0, 0, 800, 600), {752, 640}},
                                           SizeCase{"NewSmall", false, QRect(0, 0, 1024, 700), {1024, 700}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
